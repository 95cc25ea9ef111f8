# Writes OUTPUT, the source of the version and commit the programs print, and
# touches it only when they change, so that a build relinks only then.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P build_version.cmake
# The commit comes from git when the sources are a checkout (with "+changes"
# when the work tree differs from it), else from the COMMIT file that
# `git archive` fills in, else it is "unknown".
set(commit "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(commit "")
  else()
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} diff --quiet HEAD --
                    RESULT_VARIABLE changed ERROR_QUIET)
    if(changed)
      string(APPEND commit "+changes")
    endif()
  endif()
endif()
if(commit STREQUAL "" AND EXISTS ${SOURCE_DIR}/COMMIT)
  file(STRINGS ${SOURCE_DIR}/COMMIT archived LIMIT_COUNT 1)
  if(archived MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${archived}" 0 12 commit)
  endif()
endif()
if(commit STREQUAL "")
  set(commit "unknown")
endif()

set(text "// Written by the build: the version and commit the programs print.
#include \"host/build_version.h\"

namespace host {

const char* const buildVersion = \"${VERSION}\";
const char* const buildCommit = \"${commit}\";

}  // namespace host
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
