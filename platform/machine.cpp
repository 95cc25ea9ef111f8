#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#ifdef __linux__
#include <sched.h>
#endif

#include <stdexcept>
#include <thread>

namespace platform {

namespace {
constexpr std::uint16_t defaultCardPort = 0x220;
// The base ports the card's jumpers offer: 210h to 260h, digit n of ULTRASND
// choosing 200h + n * 10h.
constexpr unsigned cardPortDigitBase = 0x200;
constexpr unsigned cardPortStep = 0x10;

// The card's port as the show reads ULTRASND ("220,1,1,5,5"): its second
// character, a digit 1..6 for 210h..260h; nullopt when it names none.
std::optional<std::uint16_t> showCardPort(const std::optional<std::string>& ultrasnd) {
  if (!ultrasnd || ultrasnd->size() < 2) return std::nullopt;
  const char digit = (*ultrasnd)[1];
  if (digit < '1' || digit > '6') return std::nullopt;
  // "240,..." has '4' as its second character, giving 200h + 4 * 10h = 240h; the first and third
  // characters are not looked at.
  return static_cast<std::uint16_t>(cardPortDigitBase +
                                    cardPortStep * static_cast<unsigned>(digit - '0'));
}

// The IRQ field of ULTRASND as the show reads it (the field after the third
// comma, one digit or 1 and a digit, in the first 12 characters); 0 when
// there is none.
int showCardIrq(const std::string& ultrasnd) {
  const std::string v = ultrasnd.substr(0, 12);
  std::size_t at = 1;
  for (int commas = 0; commas < 3; ++commas) {
    at = v.find(',', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  const auto digit = [&](std::size_t i) { return i < v.size() && v[i] >= '0' && v[i] <= '9'; };
  if (!digit(at)) return 0;
  if (at + 1 >= v.size() || v[at + 1] == ',') return v[at] - '0';
  if (v[at] == '1' && digit(at + 1)) return 10 + (v[at + 1] - '0');
  return 0;
}

// The IRQs the card's latch can select.
bool cardCanRaise(int irq) {
  return irq == 2 || irq == 3 || irq == 5 || irq == 7 || irq == 11 || irq == 12 || irq == 15;
}

// The processors this process may run on: a second thread helps only when
// there are two.
int processorsToRunOn() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  // The library may answer 0 when it cannot tell, which the constructor's test for more than one
  // treats like a single processor: no mixer thread.
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The card's ISA IRQ 2 pin is IRQ 9 on an AT: the second controller's input
// that took over the cascaded line.
int atIrq(int isaIrq) {
  return isaIrq == 2 ? 9 : isaIrq;
}
}  // namespace

Machine::Machine(Config config)
    : config_(std::move(config)),
      cpu_(busLock_),
      vga_(memory_, clock_),
      dos_(memory_, clock_, config_.dos),
      pit_(clock_),
      dma_(memory_, clock_),
      gf1_(clock_, config_.cardMemoryBytes) {
  if (config_.portLogPath) {
    auto log = std::make_unique<PortLog>(*config_.portLogPath);
    if (!log->good()) throw std::runtime_error("cannot write the port log " + *config_.portLogPath);
    bus_.setLog(std::move(log));
  }
  if (config_.log.channels) {
    log_ = std::make_unique<DeviceLog>(clock_, config_.log);
    bindLog(log_.get());
  }
  vga_.attach(bus_);
  keyboard_.attach(bus_);
  pic_.attach(bus_);
  pit_.attach(bus_);
  dma_.attach(bus_);
  gf1_.attach(bus_, config_.cardPort.value_or(
                        showCardPort(config_.dos.ultrasnd).value_or(defaultCardPort)));
  gf1_.setSound(config_.cardSound);
  if (config_.mixOnOwnThread && !config_.realTime) {
    if (processorsToRunOn() > 1) {
      mixer_ = std::make_unique<CardMixer>(gf1_, clock_);
    } else {
      // No one listens at every settled moment: the frames leave in pieces
      // of their own and when drained, as they leave for the mixer.
      gf1_.setFlushWhenSettled(false);
      drainsCard_ = true;
    }
  }

  cpu_.setInterruptController(&pic_);
  pic_.setInterruptListener([this] {
    InterruptingMachine self(bios_);
    cpu_.interruptRequest();
  });
  pit_.setOutput0([this](bool level) { pic_.setIrq(0, level); });
  gf1_.setIrqLine([this](int irq, bool level) { pic_.setIrq(atIrq(irq), level); });
  gf1_.setDmaRequest([this](int channel, bool active, Time unitPeriod) {
    dma_.setRequest(channel, active, unitPeriod);
  });
  gf1_.setDmaDue([this](int channel) { return dma_.completionTime(channel); });
  for (int channel : {1, 3, 5, 6, 7}) {
    const bool word = channel >= 4;
    dma_.connect(channel, Dma8237::Device{
                              [this, word](const std::uint8_t* data, std::size_t units) {
                                gf1_.dmaFromHost(data, units, word);
                              },
                              [this, word](std::uint8_t* data, std::size_t units) {
                                gf1_.dmaToHost(data, units, word);
                              },
                              [this] { gf1_.dmaTerminalCount(); },
                          });
  }
  biosPowerOn(bios_, pit_, pic_, dos_.timeOfDay());
}

Machine::~Machine() = default;

// Each device gets the log only if its channel is on.
void Machine::bindLog(DeviceLog* log) {
  const auto logFor = [log](LogChannel channel) {
    return log && log->has(channel) ? log : nullptr;
  };
  gf1_.setLog(logFor(LogChannel::gf1));
  dma_.setLog(logFor(LogChannel::dma));
  pic_.setLog(logFor(LogChannel::pic));
  pit_.setLog(logFor(LogChannel::pit));
  dos_.setLog(logFor(LogChannel::dos));
  vga_.setLog(logFor(LogChannel::vga));
  keyboard_.setLog(logFor(LogChannel::kbd));
}

void Machine::stopDeviceLog() {
  // The devices' pointers are cleared before the log is freed, so none is left pointing at it.
  std::lock_guard guard(busLock_);
  bindLog(nullptr);
  log_.reset();
}

void Machine::setAudioSink(Gf1::AudioSink sink) {
  if (mixer_) {
    mixer_->setAudioSink(std::move(sink));
  } else {
    gf1_.setAudioSink(std::move(sink));
  }
}

void Machine::drainAudio() {
  if (mixer_) {
    mixer_->drain();
  } else if (drainsCard_) {
    std::lock_guard guard(busLock_);
    gf1_.deliverTo(clock_.now());
  }
}

Time Machine::audioEnd() const {
  // Frames count from 0, so the one numbered frameCount() is the next to be made, and its start is
  // where the sound made so far ends.
  return mixer_ ? mixer_->soundEnd() : gf1_.frameTime(gf1_.frameCount());
}

std::uint8_t Machine::readAfterWait(std::uint16_t port, bool word, std::uint16_t* wordValue) {
  // A handler's access goes straight to the bus: it takes no lock, never waits for the device and
  // reports no retraces.
  if (Cpu::inHandler()) {
    if (!word) return bus_.in8(port);
    *wordValue = bus_.in16(port);
    return 0;
  }
  if (port == keyboardDataPort && config_.idealPacing) paceFrame();
  Time ready = 0;
  Time now = 0;
  {
    // The lock is released again before the wait: in real time advanceTo() needs it on another
    // thread to move the clock, and holding it here would block both.
    std::lock_guard guard(busLock_);
    now = clock_.now();
    ready = bus_.readyTime(port, now);
  }
  if (ready > now) waitUntil(ready);
  std::uint8_t value = 0;
  {
    std::lock_guard guard(busLock_);
    if (word) {
      *wordValue = bus_.in16(port);
    } else {
      value = bus_.in8(port);
    }
  }
  observeRetraces();
  return value;
}

std::uint16_t Machine::in16(std::uint16_t port) {
  std::uint16_t value = 0;
  readAfterWait(port, true, &value);
  return value;
}

void Machine::lockedOut8(std::uint16_t port, std::uint8_t value) {
  std::lock_guard guard(busLock_);
  bus_.out8(port, value);
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
  if (Cpu::inHandler()) {
    bus_.out16(port, value);
    return;
  }
  std::lock_guard guard(busLock_);
  bus_.out16(port, value);
}

void Machine::setVideoMode(std::uint8_t mode) {
  std::lock_guard guard(busLock_);
  char line[24];
  std::snprintf(line, sizeof line, "INT 10 AX=%04X", mode);
  bus_.logLine(line);
  vga_.setMode(mode);
}

void Machine::waitUntil(Time t) {
  if (stopped_.load()) throw MachineStopped{};
  // With interrupts disabled the show holds the bus lock, so no other thread
  // can move the clock (a DMA wait does this): the wait moves it itself.
  if (!config_.realTime || !cpu_.interruptsEnabled()) {
    // While interrupts are disabled this thread already owns the lock, so busLock_ has to be one
    // its owner can take again.
    std::lock_guard guard(busLock_);
    if (t > clock_.now()) clock_.advanceTo(t);
    return;
  }
  std::unique_lock lock(waitMutex_);
  clockMoved_.wait(lock, [&] { return stopped_.load() || clock_.now() >= t; });
  if (stopped_.load()) throw MachineStopped{};
}

Time Machine::waitForNextEvent(Time limit, Time longest) {
  Time next = 0;
  {
    std::lock_guard guard(busLock_);
    const Time now = clock_.now();
    next = std::clamp(clock_.nextEventTime(limit), now + 1, std::min(limit, now + longest));
    if (!config_.realTime) {
      if (stopped_.load()) throw MachineStopped{};
      clock_.advanceTo(next);
      return next;
    }
  }
  waitUntil(next);
  return next;
}

void Machine::advanceTo(Time t) {
  {
    std::lock_guard guard(busLock_);
    clock_.advanceTo(t);
  }
  // The clock moves before this mutex is taken. A waiter thus either sees the new time when it
  // tests its condition or is already asleep and gets the notification; without the mutex a
  // wake-up could fall between the two.
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

std::optional<std::string> Machine::missingCardReason() const {
  const std::optional<std::string>& value = config_.dos.ultrasnd;
  if (!value) return "ULTRASND is not set";
  const std::optional<std::uint16_t> port = showCardPort(value);
  if (!port)
    return "ULTRASND=" + *value + " names no port 210..260 (its second character is not 1 to 6)";
  if (*port == gf1_.basePort()) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "nothing answers at port %Xh (the card is at %Xh)", *port,
                gf1_.basePort());
  return text;
}

std::optional<std::string> Machine::unusableCardIrqReason() const {
  if (!config_.dos.ultrasnd || missingCardReason()) return std::nullopt;
  const int irq = showCardIrq(*config_.dos.ultrasnd);
  if (irq == 0 || cardCanRaise(irq)) return std::nullopt;
  return "ULTRASND=" + *config_.dos.ultrasnd + " names IRQ " + std::to_string(irq) +
         ", which the card cannot raise (2, 3, 5, 7, 11, 12 or 15)";
}

void Machine::stop() {
  stopped_.store(true);
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

void Machine::paceFrame() {
  // Retraces are numbered from 0, so the count begun is also the number of the next. With 3 begun
  // by the last pace (0 to 2), this waits for retrace 3. If that has already passed, there is no
  // wait, and pacing restarts from the present time instead of catching up.
  const Time due = retraceStartTime(retracesBegunBy(lastPace_));
  if (clock_.now() < due) waitUntil(due);
  lastPace_ = clock_.now();
}

void Machine::observeRetraces() {
  const std::int64_t begun = retracesBegunBy(clock_.now());
  if (begun == retracesSeen_) return;
  if (frameSink_ && vga_.mode() == vgaGraphicsMode) {
    const std::uint8_t* pixels = vga_.screen();
    // Each retrace passed gets its own frame, all with the screen as it is now: with 5 seen and 8
    // begun, frames 5, 6 and 7 show the same pixels.
    for (std::int64_t k = retracesSeen_; k < begun; ++k) {
      frameSink_(Frame{k, retraceStartTime(k), pixels, vga_.dac().data()});
    }
  }
  // Advances even with no sink or in another video mode, so those retraces are dropped and not
  // delivered later.
  retracesSeen_ = begun;
}

}  // namespace platform
