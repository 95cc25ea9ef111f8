#include "host/offline_run.h"

#include <iostream>

#include "host/card_sound.h"
#include "host/recorder.h"
#include "platform/pc_binding.h"

namespace host {

int runOffline(const ShowOptions& options, const Program& program, const PositionQuery& position,
               const FrameObserver& observer) {
  try {
    platform::Machine::Config config = machineConfig(options.run);
    config.realTime = false;
    config.mixOnOwnThread = true;
    platform::Machine machine(config);

    Recorder::Outputs outputs;
    outputs.video = options.record;
    outputs.wav = options.wav;
    outputs.hashes = options.hashes;
    outputs.framesDir = options.framesDir;
    outputs.every = options.every;
    Recorder recorder(outputs, position);

    machine.setFrameSink([&](const platform::Frame& frame) {
      // The sound made before the first frame is cut at that frame's moment,
      // so all of it must have arrived.
      if (recorder.frames() == 0) machine.drainAudio();
      recorder.frame(frame);
      if (observer) observer(frame);
    });
    CardSoundConnection sound(machine,
                              [&](const std::int16_t* stereo, std::size_t frames, double rate) {
                                recorder.cardSound(stereo, frames, rate, cardSoundEnd(machine));
                              });
    scheduleScript(machine, options);

    pc::MachineBinding binding(machine);
    const ProgramEnd end = runProgram(program);
    sound.close();
    recorder.finish(machine.clock().now());
    if (options.record) std::cerr << "demo: the show is in " << *options.record << '\n';
    return end.exitCode;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "demo: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace host
