// The bound machine's emulated time, for what watches the show from outside
// (its report): a DOS program has no such clock, so the show's own code never
// asks.
#pragma once

#include "platform/clock.h"

namespace pc {

platform::Time machineTime();

}  // namespace pc
