// The machine both packed-file fuzz targets run the show's reading code on: a
// private data folder as the current directory, the machine bound for the run.
#pragma once

#include <memory>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"

struct FuzzMachine {
  FuzzMachine() {
    platform::Machine::Config config;
    config.dos.dataDir = folder.path();
    machine = std::make_unique<platform::Machine>(config);
    binding = std::make_unique<pc::MachineBinding>(*machine);
  }
  platform::TemporaryFolder folder;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<pc::MachineBinding> binding;
};
