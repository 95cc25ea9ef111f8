// The emulated PC the lab runs scenes on: the show's state at program start,
// mode 13h, the three work buffers, and a state folder's contents put into it
// and taken back out. No song
// plays; a retrace wait returns as soon as the emulated clock reaches it.
#pragma once

#include <filesystem>

#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "tools/demo-lab/lab_state.h"

namespace lab {

class LabMachine {
 public:
  explicit LabMachine(const std::filesystem::path& dataFolder);
  ~LabMachine();
  LabMachine(const LabMachine&) = delete;
  LabMachine& operator=(const LabMachine&) = delete;

  void load(const LabState& state);
  LabState save();

  platform::Machine& machine() { return machine_; }

 private:
  static platform::Machine::Config configFor(const std::filesystem::path& dataFolder);

  platform::Machine machine_;
  pc::MachineBinding binding_;
};

}  // namespace lab
