# Writes OUTPUT_DIR/version.txt, the package's version, and the Debian
# changelog that names it (changelog.gz), touching them only when they change.
# The version is the project's and, when the sources are a git checkout, "+g"
# and the commit they were built from (Debian orders 1.0.0+g... after 1.0.0).
#   cmake -DSOURCE_DIR=... -DVERSION=... -DMAINTAINER=... -DOUTPUT_DIR=... -P package_version.cmake
set(version ${VERSION})
set(from "the sources, without their history")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --abbrev=12
                          "--date=format:%a, %d %b %Y %H:%M:%S %z" --format=%h%n%ad
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit MATCHES "^([0-9a-f]+)\n(.+)$")
    set(version ${VERSION}+g${CMAKE_MATCH_1})
    set(from "commit ${CMAKE_MATCH_1}")
    set(date "${CMAKE_MATCH_2}")
  endif()
endif()

set(changelog "vorlek (${version}) unstable; urgency=medium

  * Built from ${from}.

 -- ${MAINTAINER}  ${date}
")
set(old "")
if(EXISTS ${OUTPUT_DIR}/changelog)
  file(READ ${OUTPUT_DIR}/changelog old)
endif()
if(NOT old STREQUAL changelog)
  file(WRITE ${OUTPUT_DIR}/changelog "${changelog}")
  file(WRITE ${OUTPUT_DIR}/version.txt "${version}")
  execute_process(COMMAND gzip -9n -c ${OUTPUT_DIR}/changelog OUTPUT_FILE ${OUTPUT_DIR}/changelog.gz
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${OUTPUT_DIR}/changelog")
  endif()
endif()
