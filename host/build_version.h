// The project's version and the commit the program was built from, written
// by the build (cmake/build_version.cmake).
#pragma once

namespace host {

extern const char* const buildVersion;
extern const char* const buildCommit;

}  // namespace host
