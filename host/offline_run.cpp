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
    platform::Machine machine(config);

    Recorder::Outputs outputs;
    outputs.video = options.record;
    outputs.wav = options.wav;
    outputs.hashes = options.hashes;
    outputs.framesDir = options.framesDir;
    outputs.every = options.every;
    Recorder recorder(outputs, position);

    machine.setFrameSink([&](const platform::Frame& frame) {
      recorder.frame(frame);
      if (observer) observer(frame);
    });
    connectCardSound(machine, [&](const std::int16_t* stereo, std::size_t frames, double rate) {
      recorder.cardSound(stereo, frames, rate, cardSoundEnd(machine));
    });
    scheduleScript(machine, options);

    pc::MachineBinding binding(machine);
    const ProgramEnd end = runProgram(program);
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
