// Binding the machine the show's code reaches through platform/pc.h: for the
// host, the tools and the tests, never for the show itself. Binding is the one
// piece of process-wide state the platform keeps: the show has exactly one
// machine, as it had exactly one PC.
#pragma once

#include "platform/machine.h"

namespace pc {

void bindMachine(platform::Machine* machine);
platform::Machine& machine();

// Binds a machine for the lifetime of the object (a run of the show, a test).
class MachineBinding {
 public:
  explicit MachineBinding(platform::Machine& machine) { bindMachine(&machine); }
  ~MachineBinding() { bindMachine(nullptr); }
  MachineBinding(const MachineBinding&) = delete;
  MachineBinding& operator=(const MachineBinding&) = delete;
};

}  // namespace pc
