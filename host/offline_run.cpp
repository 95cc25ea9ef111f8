#include "host/offline_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "host/card_sound.h"
#include "host/recorder.h"
#include "host/show_text.h"
#include "host/stop_signals.h"
#include "platform/pc_binding.h"

namespace host {

namespace {

// Whether `path` names the file standard output goes to (/dev/stdout, say).
bool isStandardOutput(const std::optional<std::filesystem::path>& path) {
  struct stat out {};
  struct stat named {};
  return path && ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path->c_str(), &named) == 0 &&
         out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

}  // namespace

int runOffline(const ShowOptions& options, const Program& program, const PositionQuery& position,
               const FrameObserver& observer) {
  StopSignals signals;
  try {
    platform::Machine::Config config = machineConfig(options.run);
    // The show's own text keeps out of an output that goes to standard output;
    // a standard output that takes no more ends the run.
    const bool outputOnStdout = isStandardOutput(options.hashes) || isStandardOutput(options.wav) ||
                                isStandardOutput(options.record);
    ShowText text(outputOnStdout ? STDERR_FILENO : STDOUT_FILENO, [&signals, outputOnStdout] {
      if (!outputOnStdout) signals.outputClosed();
    });
    config.dos.standardOutput = text.writer();
    config.realTime = false;
    config.mixOnOwnThread = true;
    platform::Machine machine(config);
    const StopSignals::Attachment attached(signals, machine);
    noteMissingCard("demo", machine);
    warnAboutDataFiles("demo", machine, options.run);

    Recorder::Outputs outputs;
    outputs.video = options.record;
    outputs.wav = options.wav;
    outputs.hashes = options.hashes;
    outputs.framesDir = options.framesDir;
    outputs.every = options.every;
    outputs.reduceFlashing = options.reduceFlashing;
    outputs.stopping = [&signals] { return signals.signal().has_value(); };
    Recorder recorder(outputs, position, [&machine] { machine.drainAudio(); });

    StallWatch stall;
    bool stalled = false;
    machine.setFrameSink([&](const platform::Frame& frame) {
      // The sound made before the first frame is cut at that frame's moment,
      // so all of it must have arrived.
      if (recorder.frames() == 0) machine.drainAudio();
      recorder.frame(frame);
      if (observer) observer(frame);
      if (!stalled && stall.stalled(frame.time, position ? position() : ShowPosition{})) {
        stalled = true;
        machine.stop();
      }
    });
    CardSoundConnection sound(machine,
                              [&](const std::int16_t* stereo, std::size_t frames, double rate) {
                                recorder.cardSound(stereo, frames, rate, cardSoundEnd(machine));
                              });
    scheduleScript(machine, options);

    pc::MachineBinding binding(machine);
    const ProgramEnd end = runProgram(program);
    text.endLine();
    reportHostFailure("demo", machine);
    const std::optional<int> signal = signals.signal();
    sound.close();
    // Cut short, the files are finished with what was made, if that is
    // nothing; a stop by --seconds before the first frame is no failure.
    recorder.finish(machine.clock().now(), signal || stalled || (end.stopped && options.seconds));
    if (stalled) {
      std::cerr << "demo: " << stall.describe() << '\n';
      return 1;
    }
    if (signal) {
      std::cerr << "demo: " << StopSignals::describe(*signal) << "; the files hold what was made\n";
      return *signals.exitCode();
    }
    if (options.record) std::cerr << "demo: the show is in " << *options.record << '\n';
    return end.exitCode;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "demo: ";
    if (const auto signal = signals.signal()) std::cerr << StopSignals::describe(*signal) << "; ";
    std::cerr << e.what() << '\n';
    return signals.exitCode().value_or(1);
  }
}

}  // namespace host
