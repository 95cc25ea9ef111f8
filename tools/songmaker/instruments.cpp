/*
 * Turns a recipe name and its parameters into an 8-bit sample. makeInstrument looks the recipe up,
 * runs it with a noise source seeded for that instrument, then scales and converts the float wave
 * it returns. One-shot recipes compute the wave directly and fade its end. Looped tones built from
 * partials give each a whole number of cycles per loop and let periodicTone sum them, so the loop
 * closes once filter and envelope have settled. Parameters are read through Params, which
 * remembers the keys so that the caller can reject those nobody asked for.
 */
#include "tools/songmaker/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/songmaker/dsp.h"

namespace songmaker {

double Params::get(const std::string& key, double fallback) {
  // Recorded even when the key is absent. A parameter read only in some branch would be reported
  // by unused() whenever that branch is skipped, so recipes should read theirs unconditionally.
  asked_.insert(key);
  const auto found = values_.find(key);
  return found == values_.end() ? fallback : found->second;
}

std::vector<std::string> Params::unused() const {
  std::vector<std::string> names;
  for (const auto& [key, value] : values_)
    if (!asked_.count(key)) names.push_back(key);
  return names;
}

namespace {

constexpr double middleC = 261.6255653005986;

// Levels in the wave are relative, since makeInstrument rescales the peak. A baseHz left at 0
// means the recipe names no pitch, and loopEnd is one past the loop's last sample.
struct Tone {
  Wave wave;
  double rate = 22050;
  double baseHz = 0;
  bool looped = false;
  std::size_t loopStart = 0;
  std::size_t loopEnd = 0;
};

double positive(Params& p, const std::string& key, double fallback) {
  const double v = p.get(key, fallback);
  // Written as a negated test so that a NaN is refused too.
  if (!(v > 0)) throw std::runtime_error("parameter " + key + " must be above 0");
  return v;
}

double fraction(Params& p, const std::string& key, double fallback) {
  const double v = p.get(key, fallback);
  if (v < 0 || v > 1) throw std::runtime_error("parameter " + key + " must be within 0..1");
  return v;
}

std::size_t samplesFor(double seconds, double rate) {
  return static_cast<std::size_t>(std::lround(seconds * rate));
}

// One partial of a tone that repeats every `period` samples: `cycles` whole
// cycles per period, so the sum is exactly periodic.
struct Partial {
  std::int64_t cycles;
  double amp;
  double phase;
};

using PartialGain = std::function<double(double partialHz, double seconds)>;

// Adds one sine per partial over the attack and the loop. The sines repeat exactly, but gain is
// asked at the true time, so the loop is seamless only where gain no longer changes; callers
// therefore start it about where their attack or sweep ends.
Wave periodicTone(const std::vector<Partial>& partials, std::size_t period, std::size_t length,
                  double rate, const PartialGain& gain) {
  Wave out(length, 0.0f);
  const auto n = static_cast<std::int64_t>(period);
  for (const Partial& partial : partials) {
    const double hz = static_cast<double>(partial.cycles) * rate / static_cast<double>(period);
    // Partials close to or above half the sample rate are left out, as they would alias. At 22050
    // Hz the limit is 9922.5 Hz.
    if (hz >= rate * 0.45) continue;
    for (std::size_t i = 0; i < length; ++i) {
      // Reducing in integers gives samples i and i + period the same angle, with no rounding error
      // growing along the wave. With 3 cycles in 256 samples, sample 100 gives 300 % 256 = 44.
      const std::int64_t step = (partial.cycles * static_cast<std::int64_t>(i)) % n;
      const double angle = twoPi * static_cast<double>(step) / static_cast<double>(n);
      const double g = gain ? gain(hz, static_cast<double>(i) / rate) : 1.0;
      out[i] += static_cast<float>(partial.amp * g * std::sin(angle + partial.phase));
    }
  }
  return out;
}

// Saw partials of a voice with `cycles` cycles per period, up to the band limit.
void addSaw(std::vector<Partial>& partials, std::int64_t cycles, double amp, std::size_t period,
            double rate, Noise& noise, double squareShare = 0) {
  const double hz = static_cast<double>(cycles) * rate / static_cast<double>(period);
  // One random phase per voice, multiplied by the harmonic number below, shifts the whole saw in
  // time and keeps its shape. Each voice draws one noise value, so the order of addSaw calls
  // affects the sound.
  const double phase = pi * (noise.next() + 1.0);
  for (std::int64_t h = 1; static_cast<double>(h) * hz < rate * 0.45; ++h) {
    double a = 1.0 / static_cast<double>(h);
    // A square has only odd harmonics, so the even ones lose its share while the odd ones keep
    // 1/h: with a share of 0.3 the second drops from 0.5 to 0.35.
    if (squareShare > 0) a = (1.0 - squareShare) * a + squareShare * (h % 2 ? a : 0.0);
    partials.push_back({cycles * h, amp * a, phase * static_cast<double>(h)});
  }
}

Tone kick(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 0.42);
  const double start = positive(p, "start", 170), end = positive(p, "end", 47);
  const double sweep = positive(p, "sweep", 0.04), decay = positive(p, "decay", 0.30);
  const double click = p.get("click", 0.35), drive = positive(p, "drive", 1.6);
  StateVariableFilter clickFilter;
  clickFilter.set(3500, 0.7, tone.rate);
  double phase = 0;
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // The phase is summed step by step because the frequency changes; multiplying the current
    // frequency by t would give the wrong pitch. By default it falls from 170 Hz towards 47 and
    // passes about 92 Hz after 0.04 s.
    phase += twoPi * (end + (start - end) * std::exp(-t / sweep)) / tone.rate;
    const double body = std::sin(phase) * smoothRise(t, 0.0015) * std::exp(-t / decay);
    const double tick = clickFilter.process(noise.next()).low * click * std::exp(-t / 0.004);
    // Dividing by tanh(drive) maps an input of 1 back to 1, so drive changes the saturation more
    // than the level.
    tone.wave[i] = static_cast<float>(std::tanh(drive * (body + tick)) / std::tanh(drive));
  }
  // With the defaults the body still has about a quarter of its amplitude at 0.42 s, which would
  // end in a click without this fade.
  fadeTail(tone.wave, tone.rate, 0.03);
  return tone;
}

Tone snare(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 0.30);
  const double pitch = positive(p, "tone", 185), toneDecay = positive(p, "tonedecay", 0.06);
  const double noiseDecay = positive(p, "noisedecay", 0.14), mix = fraction(p, "tonemix", 0.45);
  const double bright = positive(p, "bright", 4200), room = fraction(p, "room", 0.12);
  StateVariableFilter band, high;
  band.set(bright, 0.6, tone.rate);
  high.set(1200, 0.7, tone.rate);
  double phase1 = 0, phase2 = 0;
  Wave dry(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < dry.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // Both sines start 60 percent sharp, so 185 Hz begins at 296, and drop back with a time
    // constant of 8 ms.
    const double bend = 1.0 + 0.6 * std::exp(-t / 0.008);
    phase1 += twoPi * pitch * bend / tone.rate;
    phase2 += twoPi * pitch * 1.78 * bend / tone.rate;
    const double body = (std::sin(phase1) + 0.45 * std::sin(phase2)) * std::exp(-t / toneDecay);
    // One noise value feeds both filters, so their outputs are two bands of the same hiss.
    const float n = noise.next();
    const double hiss = (band.process(n).band * 1.6 + high.process(n).high * 0.5) *
                        std::exp(-t / noiseDecay) * smoothRise(t, 0.001);
    dry[i] = static_cast<float>(std::tanh(1.4 * (mix * body + (1.0 - mix) * hiss)));
  }
  // The room adds 0.12 s after the dry sound, so the fade has to come later to reach the real end.
  tone.wave = withRoom(dry, tone.rate, 0.12, room, 0.6);
  fadeTail(tone.wave, tone.rate, 0.05);
  return tone;
}

Tone clap(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 0.36), freq = positive(p, "freq", 1150);
  const int bursts = static_cast<int>(positive(p, "bursts", 4));
  const double spacing = positive(p, "spacing", 0.0105), tail = positive(p, "tail", 0.13);
  const double room = fraction(p, "room", 0.22);
  StateVariableFilter band, upper;
  band.set(freq, 1.3, tone.rate);
  upper.set(freq * 2.3, 1.0, tone.rate);
  // With 4 bursts 0.0105 s apart the last begins at 0.0315 s, and the long tail starts with it.
  const double lastBurst = spacing * (bursts - 1);
  Wave dry(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < dry.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    double env = 0;
    for (int b = 0; b < bursts; ++b) {
      const double s = t - spacing * b;
      // Takes the loudest burst instead of the sum, so overlapping bursts do not build up in
      // level.
      if (s >= 0) env = std::max(env, std::exp(-s / 0.0042));
    }
    if (t >= lastBurst) env = std::max(env, 0.85 * std::exp(-(t - lastBurst) / tail));
    const float n = noise.next();
    dry[i] = static_cast<float>(env * (band.process(n).band * 1.8 + upper.process(n).band * 0.7));
  }
  tone.wave = withRoom(dry, tone.rate, 0.2, room, 0.8);
  fadeTail(tone.wave, tone.rate, 0.06);
  return tone;
}

// Six detuned square waves in the ratios of the old analogue cymbal circuits,
// mixed with noise and high-passed: hats and cymbals.
Wave metallic(double rate, std::size_t length, double base, double metal, Noise& noise,
              double cutoff, const std::function<double(double)>& env) {
  const double ratios[] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
  double phases[6] = {};
  StateVariableFilter high1, high2, band;
  high1.set(cutoff, 0.7, rate);
  high2.set(cutoff, 0.7, rate);
  // The cap keeps the band-pass below half the sample rate: at 22050 Hz a cutoff of 8000 asks for
  // 11200 and gets 9922.5.
  band.set(std::min(cutoff * 1.4, rate * 0.45), 0.9, rate);
  Wave out(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    double square = 0;
    for (int k = 0; k < 6; ++k) {
      // The phase counts cycles in 0..1, so its first half is the high side of the square. These
      // squares come straight from the phase, without the band limit addSaw applies.
      phases[k] = std::fmod(phases[k] + base * ratios[k] / rate, 1.0);
      square += phases[k] < 0.5 ? 1.0 : -1.0;
    }
    const double source = metal * square / 6.0 + (1.0 - metal) * noise.next();
    // Two high-passes in a row double the slope; the band-pass then works on their output to add
    // weight above the cutoff.
    const float h = high2.process(high1.process(static_cast<float>(source)).high).high;
    out[i] = static_cast<float>((h + 0.6 * band.process(h).band) * env(t));
  }
  return out;
}

Tone hat(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 0.07), decay = positive(p, "decay", 0.028);
  const double metal = fraction(p, "metal", 0.45), cutoff = positive(p, "cutoff", 6500);
  const double base = positive(p, "base", 310);
  tone.wave = metallic(tone.rate, samplesFor(length, tone.rate), base, metal, noise, cutoff,
                       [&](double t) { return smoothRise(t, 0.0006) * std::exp(-t / decay); });
  // A third of the length limits the fade on very short hats: 0.03 s gets 0.01 s, while the
  // default 0.07 s gets the full 0.02.
  fadeTail(tone.wave, tone.rate, std::min(0.02, length / 3));
  return tone;
}

Tone crash(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 1.0), decay = positive(p, "decay", 0.38);
  const double metal = fraction(p, "metal", 0.3), cutoff = positive(p, "cutoff", 3800);
  tone.wave =
      metallic(tone.rate, samplesFor(length, tone.rate), 420, metal, noise, cutoff, [&](double t) {
        // A fast decay for the stroke and a slow one for the ring, with weights that add up to 1.
        return smoothRise(t, 0.002) * (0.55 * std::exp(-t / 0.05) + 0.45 * std::exp(-t / decay));
      });
  fadeTail(tone.wave, tone.rate, 0.25);
  return tone;
}

Tone tom(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 16000);
  // The pitch the drum settles on, not the one it starts at: with a bend of 1.6, 110 Hz begins at
  // 176.
  tone.baseHz = positive(p, "pitch", 110);
  const double length = positive(p, "length", 0.42), bend = positive(p, "bend", 1.6);
  const double sweep = positive(p, "sweep", 0.05), decay = positive(p, "decay", 0.24);
  double phase = 0;
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    phase += twoPi * tone.baseHz * (1.0 + (bend - 1.0) * std::exp(-t / sweep)) / tone.rate;
    const double body = std::sin(phase) + 0.18 * std::sin(2 * phase + 0.4);
    const double hit = 0.25 * noise.next() * std::exp(-t / 0.006);
    // The noise hit is added outside the body's rise and decay, so the stroke sounds at once while
    // the body swells in over 1 ms.
    tone.wave[i] = static_cast<float>(
        std::tanh(1.3 * (body * std::exp(-t / decay) * smoothRise(t, 0.001) + hit)));
  }
  fadeTail(tone.wave, tone.rate, 0.05);
  return tone;
}

Tone conga(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  tone.baseHz = positive(p, "pitch", 330);
  const double length = positive(p, "length", 0.22), decay = positive(p, "decay", 0.09);
  const double slap = fraction(p, "slap", 0.35);
  StateVariableFilter band;
  band.set(2600, 1.1, tone.rate);
  double phase = 0;
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    phase += twoPi * tone.baseHz * (1.0 + 0.35 * std::exp(-t / 0.007)) / tone.rate;
    const double body = std::sin(phase) * std::exp(-t / decay) * smoothRise(t, 0.0008);
    // The slap dies with a time constant of 5 ms, long before the body, so it colours only the
    // stroke and leaves the pitch clear.
    const double hit = slap * band.process(noise.next()).band * 3.0 * std::exp(-t / 0.005);
    tone.wave[i] = static_cast<float>(body + hit);
  }
  fadeTail(tone.wave, tone.rate, 0.04);
  return tone;
}

Tone shaker(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const double length = positive(p, "length", 0.1), attack = positive(p, "attack", 0.012);
  const double decay = positive(p, "decay", 0.035), cutoff = positive(p, "cutoff", 6000);
  StateVariableFilter high, band;
  high.set(cutoff * 0.7, 0.7, tone.rate);
  band.set(cutoff, 0.8, tone.rate);
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // The decay clock starts only when the attack is over, so a longer attack delays the peak
    // without lowering it.
    const double env = smoothRise(t, attack) * std::exp(-std::max(0.0, t - attack) / decay);
    const float h = high.process(noise.next()).high;
    tone.wave[i] = static_cast<float>(env * (h + band.process(h).band));
  }
  fadeTail(tone.wave, tone.rate, 0.02);
  return tone;
}

Tone wood(Params& p, Noise&) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  tone.baseHz = positive(p, "pitch", 523.25);
  const double length = positive(p, "length", 0.2), ratio = positive(p, "ratio", 2.41);
  const double index = p.get("index", 2.6), decay = positive(p, "decay", 0.07);
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // Frequency modulation whose depth fades with a time constant of 18 ms, so a bright knock
    // turns into a plain sine at baseHz. An index of 0 gives the sine alone. As the pitch is
    // constant, the phase can come straight from t.
    const double mod = index * std::exp(-t / 0.018) * std::sin(twoPi * ratio * tone.baseHz * t);
    tone.wave[i] = static_cast<float>(std::sin(twoPi * tone.baseHz * t + mod) *
                                      std::exp(-t / decay) * smoothRise(t, 0.0005));
  }
  fadeTail(tone.wave, tone.rate, 0.03);
  return tone;
}

// A filtered saw (part square) whose filter closes after the attack and then
// stays: a plucked bass that sustains in its loop.
Tone bass(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  // A whole number of samples per cycle sets the pitch: 256 samples at 22050 Hz give 86.13 Hz. A
  // fraction in the parameter is cut off.
  const auto period = static_cast<std::size_t>(positive(p, "period", 256));
  tone.baseHz = tone.rate / static_cast<double>(period);
  const double from = positive(p, "cutoff", 2600), to = positive(p, "sustaincutoff", 420);
  const double sweep = positive(p, "sweep", 0.22), resonance = p.get("resonance", 0.8);
  const double square = fraction(p, "square", 0.3), sub = p.get("sub", 0.35);
  const double sustain = fraction(p, "sustain", 0.72);
  const auto cycles = static_cast<std::size_t>(positive(p, "loopcycles", 4));
  std::vector<Partial> partials;
  addSaw(partials, 1, 1.0, period, tone.rate, noise, square);
  partials.push_back({1, sub, 0.0});
  // The first whole period after the sweep: 0.22 s is 4851 samples, or 18 full periods, so the
  // loop starts at 19 * 256 = 4864 and ends at 5888. By then cutoff, resonance and level stand
  // still, as periodicTone needs.
  tone.loopStart = (samplesFor(sweep, tone.rate) / period + 1) * period;
  tone.loopEnd = tone.loopStart + cycles * period;
  tone.wave = periodicTone(partials, period, tone.loopEnd, tone.rate, [&](double hz, double t) {
    return lowPassGain(hz, settle(t, sweep, from, to), 2, resonance * settle(t, sweep, 1.0, 0.3)) *
           smoothRise(t, 0.002) * settle(t, sweep, 1.0, sustain);
  });
  tone.looped = true;
  return tone;
}

// Three saws a whole cycle apart over a long loop: the slow beating bass.
Tone reese(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 11025);
  const auto loop = static_cast<std::size_t>(positive(p, "loop", 8192));
  const auto cycles = static_cast<std::int64_t>(positive(p, "cycles", 64));
  // Cut to whole cycles, as a fraction would not close over the loop. One cycle in 8192 samples at
  // 11025 Hz is 1.35 Hz, the rate at which the side voices beat against the middle one.
  const auto detune = static_cast<std::int64_t>(p.get("detune", 1));
  const double cutoff = positive(p, "cutoff", 1100), attack = positive(p, "attack", 0.01);
  tone.baseHz = static_cast<double>(cycles) * tone.rate / static_cast<double>(loop);
  std::vector<Partial> partials;
  addSaw(partials, cycles, 1.0, loop, tone.rate, noise);
  addSaw(partials, cycles - detune, 0.8, loop, tone.rate, noise);
  addSaw(partials, cycles + detune, 0.8, loop, tone.rate, noise);
  partials.push_back({cycles, 0.6, 0.0});
  tone.loopStart = samplesFor(attack, tone.rate);
  tone.loopEnd = tone.loopStart + loop;
  tone.wave = periodicTone(partials, loop, tone.loopEnd, tone.rate, [&](double hz, double t) {
    return lowPassGain(hz, cutoff, 2, 0.2) * smoothRise(t, attack);
  });
  tone.looped = true;
  return tone;
}

Tone sub(Params& p, Noise&) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  const auto period = static_cast<std::size_t>(positive(p, "period", 256));
  tone.baseHz = tone.rate / static_cast<double>(period);
  const double second = p.get("harmonic", 0.18), attack = positive(p, "attack", 0.004);
  std::vector<Partial> partials{{1, 1.0, 0.0}, {2, second, 0.0}, {3, second * 0.3, 0.0}};
  // The added period puts the start past the attack even when that is shorter than one period: 88
  // samples give a start of 256 and an end of 1280.
  tone.loopStart = (samplesFor(attack, tone.rate) / period + 1) * period;
  tone.loopEnd = tone.loopStart + 4 * period;
  tone.wave = periodicTone(partials, period, tone.loopEnd, tone.rate,
                           [&](double, double t) { return smoothRise(t, attack); });
  tone.looped = true;
  return tone;
}

// Voices a whole number of cycles apart over the loop: a detuned ensemble
// that loops without a seam. Shared by the lead, the strings and the choir.
Tone ensemble(Params& p, Noise& noise, double rateDefault, double loopDefault, double cyclesDefault,
              int voicesDefault, double cutoffDefault, double attackDefault,
              const PartialGain& colour) {
  Tone tone;
  tone.rate = positive(p, "rate", rateDefault);
  const auto loop = static_cast<std::size_t>(positive(p, "loop", loopDefault));
  const auto cycles = static_cast<std::int64_t>(positive(p, "cycles", cyclesDefault));
  const int voices = static_cast<int>(positive(p, "voices", voicesDefault));
  const auto spread = static_cast<std::int64_t>(p.get("spread", 1));
  const double cutoff = positive(p, "cutoff", cutoffDefault);
  const double attack = positive(p, "attack", attackDefault);
  const double square = fraction(p, "square", 0);
  // With the lead's defaults, 131 cycles in 11025 samples at 22050 Hz give 262 Hz, close to middle
  // C. Changing the rate, loop or cycles moves the pitch, and baseHz follows.
  tone.baseHz = static_cast<double>(cycles) * tone.rate / static_cast<double>(loop);
  std::vector<Partial> partials;
  for (int v = 0; v < voices; ++v) {
    // Voices alternate around the centre: 0, +1, -1, +2, -2 times the spread. An even count leaves
    // one voice without a partner, as with the choir's four: 0, +1, -1, +2.
    const std::int64_t offset = ((v + 1) / 2) * (v % 2 ? 1 : -1) * spread;
    addSaw(partials, cycles + offset, v == 0 ? 1.0 : 0.75, loop, tone.rate, noise, square);
  }
  tone.loopStart = samplesFor(attack, tone.rate);
  tone.loopEnd = tone.loopStart + loop;
  tone.wave = periodicTone(partials, loop, tone.loopEnd, tone.rate, [&](double hz, double t) {
    // An empty colour leaves the spectrum to the low-pass alone. A colour that used its time
    // argument would have to stand still inside the loop.
    const double c = colour ? colour(hz, t) : 1.0;
    return lowPassGain(hz, cutoff, 2, 0.3) * c * smoothRise(t, attack);
  });
  tone.looped = true;
  return tone;
}

Tone lead(Params& p, Noise& noise) {
  // Tilts the spectrum towards the top: the gain rises from 1 - air at 0 Hz to 1 at 3000 Hz and
  // stays there. With 0.25, a partial at 1500 Hz gets 0.875.
  const double air = p.get("air", 0.25);
  return ensemble(p, noise, 22050, 11025, 131, 7, 5200, 0.03, [air](double hz, double) {
    return 1.0 - air + air * std::min(1.0, hz / 3000.0);
  });
}

Tone strings(Params& p, Noise& noise) {
  return ensemble(p, noise, 16000, 8192, 134, 5, 2600, 0.16, [](double hz, double) {
    // A broad bump around 1300 Hz: the gain is 1.3 at its centre and sinks to 0.7 far from it.
    return 0.7 + 0.6 * std::exp(-std::pow((hz - 1300.0) / 700.0, 2.0));
  });
}

Tone choir(Params& p, Noise& noise) {
  const double f1 = positive(p, "f1", 730), f2 = positive(p, "f2", 1090);
  const double f3 = positive(p, "f3", 2440);
  return ensemble(p, noise, 16000, 8192, 134, 4, 4000, 0.22, [=](double hz, double) {
    auto peak = [hz](double f, double width, double height) {
      return height * std::exp(-std::pow((hz - f) / width, 2.0));
    };
    // Three peaks like a vowel's formants, over a floor that keeps the partials between them
    // faintly audible. One width away from its centre a peak is down to 37 percent of its height.
    return 0.06 + peak(f1, 160, 1.0) + peak(f2, 200, 0.7) + peak(f3, 300, 0.35);
  });
}

// A sustained chord (root, third, fifth, octave and a soft low root), each
// tone three detuned saws, all a whole number of cycles over the loop.
Tone pad(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 11025);
  const auto loop = static_cast<std::size_t>(positive(p, "loop", 16384));
  const auto rootCycles = static_cast<std::int64_t>(positive(p, "cycles", 194));
  const double third = p.get("third", 3), fifth = p.get("fifth", 7), extra = p.get("extra", 12);
  const auto detune = static_cast<std::int64_t>(p.get("detune", 1));
  const double cutoff = positive(p, "cutoff", 1500), attack = positive(p, "attack", 0.3);
  tone.baseHz = static_cast<double>(rootCycles) * tone.rate / static_cast<double>(loop);
  const double intervals[] = {-12, 0, third, fifth, extra};
  const double weights[] = {0.45, 1.0, 0.85, 0.85, 0.6};
  std::vector<Partial> partials;
  for (int k = 0; k < 5; ++k) {
    // Rounding to whole cycles keeps the loop closed at the price of a slight mistuning: with 194
    // root cycles a minor third wants 230.7 and gets 231, about 2 cents sharp.
    const auto cycles = static_cast<std::int64_t>(
        std::lround(static_cast<double>(rootCycles) * std::pow(2.0, intervals[k] / 12.0)));
    // The upper three chord tones are detuned twice as many cycles as the two roots.
    const std::int64_t spread = detune * (k >= 2 ? 2 : 1);
    addSaw(partials, cycles, weights[k], loop, tone.rate, noise);
    addSaw(partials, cycles - spread, weights[k] * 0.7, loop, tone.rate, noise);
    addSaw(partials, cycles + spread, weights[k] * 0.7, loop, tone.rate, noise);
  }
  tone.loopStart = samplesFor(attack, tone.rate);
  tone.loopEnd = tone.loopStart + loop;
  tone.wave = periodicTone(partials, loop, tone.loopEnd, tone.rate, [&](double hz, double t) {
    return lowPassGain(hz, cutoff, 2, 0.4) * smoothRise(t, attack);
  });
  tone.looped = true;
  return tone;
}

Tone pluck(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  tone.baseHz = positive(p, "pitch", 2 * middleC);
  const double length = positive(p, "length", 0.7), decay = positive(p, "decay", 0.45);
  const double damping = p.get("damping", 1.6), bright = positive(p, "bright", 4500);
  tone.wave.assign(samplesFor(length, tone.rate), 0.0f);
  for (int h = 1; h * tone.baseHz < tone.rate * 0.45; ++h) {
    const double hz = h * tone.baseHz;
    const double amp = lowPassGain(hz, bright, 1, 0) / std::pow(h, 0.9);
    // Higher harmonics die faster, as on a string: by default the first falls at a rate of 2.2 per
    // second and the fifth at 8.6.
    const double rate = 1.0 / decay + damping * (h - 1);
    const double phase = pi * (noise.next() + 1.0) * 0.2;
    for (std::size_t i = 0; i < tone.wave.size(); ++i) {
      const double t = static_cast<double>(i) / tone.rate;
      tone.wave[i] +=
          static_cast<float>(amp * std::exp(-rate * t) * std::sin(twoPi * hz * t + phase));
    }
  }
  // The harmonics start at random phases, so their sum need not begin at 0; this rise takes away
  // the click.
  for (std::size_t i = 0; i < tone.wave.size(); ++i)
    tone.wave[i] *= static_cast<float>(smoothRise(static_cast<double>(i) / tone.rate, 0.0015));
  fadeTail(tone.wave, tone.rate, 0.05);
  return tone;
}

// A pulse wave through a closing filter: the chip-like arpeggio voice.
Tone pulse(Params& p, Noise&) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  tone.baseHz = positive(p, "pitch", 2 * middleC);
  const double length = positive(p, "length", 0.38), duty = fraction(p, "duty", 0.25);
  const double from = positive(p, "cutoff", 6500), to = positive(p, "endcutoff", 900);
  const double sweep = positive(p, "sweep", 0.25), decay = positive(p, "decay", 0.18);
  tone.wave.assign(samplesFor(length, tone.rate), 0.0f);
  for (int h = 1; h * tone.baseHz < tone.rate * 0.45; ++h) {
    const double hz = h * tone.baseHz;
    // The harmonic strengths of a pulse wave: a duty of 0.25 removes every fourth harmonic, 0.5
    // every second one.
    const double amp = 2.0 / (h * pi) * std::sin(h * pi * duty);
    for (std::size_t i = 0; i < tone.wave.size(); ++i) {
      const double t = static_cast<double>(i) / tone.rate;
      tone.wave[i] += static_cast<float>(amp * lowPassGain(hz, settle(t, sweep, from, to), 2, 0.5) *
                                         std::sin(twoPi * hz * t));
    }
  }
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    tone.wave[i] *= static_cast<float>(smoothRise(t, 0.001) * std::exp(-t / decay));
  }
  fadeTail(tone.wave, tone.rate, 0.04);
  return tone;
}

Tone bell(Params& p, Noise&) {
  Tone tone;
  tone.rate = positive(p, "rate", 16000);
  tone.baseHz = positive(p, "pitch", 523.25);
  const double length = positive(p, "length", 1.2), ratio = positive(p, "ratio", 3.5);
  const double index = p.get("index", 2.2), decay = positive(p, "decay", 0.5);
  tone.wave.resize(samplesFor(length, tone.rate));
  for (std::size_t i = 0; i < tone.wave.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // The modulation sinks to 35 percent of the index, not to 0 (2.2 ends near 0.77), so the ring
    // stays metallic. The default ratio of 3.5 is not whole and puts side tones off the harmonic
    // series.
    const double depth = index * (0.35 + 0.65 * std::exp(-t / 0.25));
    const double mod = depth * std::sin(twoPi * ratio * tone.baseHz * t);
    const double body = std::sin(twoPi * tone.baseHz * t + mod) +
                        0.25 * std::sin(twoPi * 2.0 * tone.baseHz * t) * std::exp(-t / 0.3);
    tone.wave[i] = static_cast<float>(body * std::exp(-t / decay) * smoothRise(t, 0.001));
  }
  fadeTail(tone.wave, tone.rate, 0.2);
  return tone;
}

// A minor-seventh chord of saws through a snapping filter: the rave stab.
Tone stab(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 22050);
  tone.baseHz = positive(p, "pitch", middleC);
  const double length = positive(p, "length", 0.42), decay = positive(p, "decay", 0.2);
  const double from = positive(p, "cutoff", 7000), to = positive(p, "endcutoff", 1000);
  const double third = p.get("third", 3), seventh = p.get("seventh", 10);
  const double room = fraction(p, "room", 0.15);
  const double intervals[] = {-12, 0, third, 7, seventh, 12};
  Wave dry(samplesFor(length, tone.rate), 0.0f);
  for (double interval : intervals) {
    // Two saws per note, 0.4 percent or about 7 cents to either side. The sound is not looped, so
    // the frequencies need not fit whole cycles.
    for (double detune : {-0.004, 0.004}) {
      const double f = tone.baseHz * std::pow(2.0, interval / 12.0) * (1.0 + detune);
      const double phase = pi * (noise.next() + 1.0);
      for (int h = 1; h * f < tone.rate * 0.45; ++h) {
        for (std::size_t i = 0; i < dry.size(); ++i) {
          const double t = static_cast<double>(i) / tone.rate;
          dry[i] += static_cast<float>(lowPassGain(h * f, settle(t, 0.18, from, to), 2, 0.6) / h *
                                       std::sin(twoPi * h * f * t + phase * h));
        }
      }
    }
  }
  for (std::size_t i = 0; i < dry.size(); ++i) {
    const double t = static_cast<double>(i) / tone.rate;
    // The level holds until 0.03 s before the decay sets in, so the chord hits with its full
    // weight.
    dry[i] *= static_cast<float>(smoothRise(t, 0.002) * std::exp(-std::max(0.0, t - 0.03) / decay));
  }
  tone.wave = withRoom(dry, tone.rate, 0.15, room, 0.9);
  fadeTail(tone.wave, tone.rate, 0.08);
  return tone;
}

// Band-passed noise in a cross-faded loop; pitch slides move its band.
Tone riser(Params& p, Noise& noise) {
  Tone tone;
  tone.rate = positive(p, "rate", 11025);
  // Noise has no pitch of its own; naming middle C gives notes a reference to transpose from.
  tone.baseHz = middleC;
  const double loopSeconds = positive(p, "loop", 0.4), centre = positive(p, "centre", 1500);
  const double q = positive(p, "q", 0.9);
  const std::size_t loop = samplesFor(loopSeconds, tone.rate);
  const std::size_t fade = loop / 8;
  StateVariableFilter band;
  band.set(centre, q, tone.rate);
  Wave raw(loop + fade);
  for (float& v : raw) v = band.process(noise.next()).band;
  tone.wave.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(loop));
  // The loop's last stretch fades into the noise that preceded its start.
  for (std::size_t i = 0; i < fade; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(fade);
    const std::size_t at = loop - fade + i;
    tone.wave[at] = static_cast<float>(raw[at] * (1.0 - x) + raw[loop + i] * x);
  }
  std::rotate(tone.wave.begin(), tone.wave.begin() + static_cast<std::ptrdiff_t>(fade),
              tone.wave.end());
  tone.looped = true;
  tone.loopStart = 0;
  tone.loopEnd = loop;
  return tone;
}

using Recipe = Tone (*)(Params&, Noise&);

const std::map<std::string, Recipe>& recipes() {
  // Built on the first call. A new recipe needs a function of this signature and an entry here,
  // under the name the score will use.
  static const std::map<std::string, Recipe> table{
      {"kick", kick},   {"snare", snare},     {"clap", clap},   {"hat", hat},
      {"crash", crash}, {"tom", tom},         {"conga", conga}, {"shaker", shaker},
      {"wood", wood},   {"bass", bass},       {"reese", reese}, {"sub", sub},
      {"lead", lead},   {"strings", strings}, {"choir", choir}, {"pad", pad},
      {"pluck", pluck}, {"pulse", pulse},     {"bell", bell},   {"stab", stab},
      {"riser", riser},
  };
  return table;
}

}  // namespace

Sample makeInstrument(const std::string& name, const std::string& recipe, Params& params,
                      std::uint32_t seed) {
  const auto found = recipes().find(recipe);
  if (found == recipes().end()) {
    std::string known;
    for (const auto& [recipeName, make] : recipes()) known += " " + recipeName;
    throw std::runtime_error("unknown recipe " + recipe + " (the recipes:" + known + ")");
  }
  // The recipe draws its random values from this one source, so adding or removing a draw changes
  // whatever is drawn after it. The same seed and parameters give the same sample.
  Noise noise(seed);
  Tone tone = found->second(params, noise);
  // gain and vol are read here for every recipe, which also keeps unused() from reporting them.
  const double gain = params.get("gain", 0.9);
  if (gain <= 0 || gain > 1) throw std::runtime_error("parameter gain must be within 0..1");
  const double volume = params.get("vol", 64);
  if (volume < 0 || volume > 64) throw std::runtime_error("parameter vol must be within 0..64");
  // The limit covers the attack as well as the loop: the pad's defaults make 3308 + 16384 = 19692
  // samples.
  if (tone.wave.size() > 65535)
    throw std::runtime_error("instrument " + name + " is longer than 65535 samples");
  // Because the peak is set here, only the balance within a recipe matters, and quiet recipes do
  // not lose resolution in the 8-bit conversion.
  normalise(tone.wave, gain);

  Sample sample;
  sample.name = name;
  // Another seed keeps the dither from replaying the noise sequence the recipe used.
  sample.data = toSigned8(tone.wave, seed ^ 0x9E3779B9u);
  sample.looped = tone.looped;
  sample.loopStart = static_cast<std::uint32_t>(tone.loopStart);
  sample.loopEnd = static_cast<std::uint32_t>(tone.looped ? tone.loopEnd : 0);
  sample.rateHz = tone.rate;
  sample.baseHz = tone.baseHz;
  sample.volume = static_cast<int>(volume);
  return sample;
}

}  // namespace songmaker
