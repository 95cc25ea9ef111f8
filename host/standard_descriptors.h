// Standard input, output and error that the process was started without.
#pragma once

namespace host {

// Puts /dev/null, opened for reading only, on each of descriptors 0, 1 and 2
// that is closed. Called first in main: no descriptor the program opens
// itself (a pipe, a file) then takes a standard stream's number, and a write
// to a closed standard output still fails as it would have.
void reserveStandardDescriptors();

}  // namespace host
