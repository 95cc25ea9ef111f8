# Copies the show's packed data files from the native build into the page's
# folder, and lists their names in files.json for the page's worker.
#   cmake -DFROM=DIR -DTO=DIR -P site_data.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB files RELATIVE ${FROM} ${FROM}/*)
if(NOT files)
  message(FATAL_ERROR "no data files in ${FROM}: build the default preset first "
                      "(cmake --preset default && cmake --build --preset default)")
endif()
list(SORT files)
file(MAKE_DIRECTORY ${TO})
set(names "")
foreach(name ${files})
  file(COPY_FILE ${FROM}/${name} ${TO}/${name} ONLY_IF_DIFFERENT)
  list(APPEND names "\"${name}\"")
endforeach()
list(JOIN names ", " joined)
file(CONFIGURE OUTPUT ${TO}/files.json CONTENT "[@joined@]\n" @ONLY)

# A file the native build no longer makes goes from the page too.
file(GLOB present RELATIVE ${TO} ${TO}/*)
foreach(name ${present})
  if(NOT name STREQUAL "files.json" AND NOT name IN_LIST files)
    file(REMOVE ${TO}/${name})
  endif()
endforeach()
