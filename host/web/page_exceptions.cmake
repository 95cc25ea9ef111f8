# How the page's program (every library the web preset compiles) handles C++
# exceptions. Included before the libraries are defined: these are compile
# options of all of them.
#
# Emscripten's exceptions go through JavaScript: in a function that can catch
# or has destructors to run, every call that may throw becomes a call out to a
# JavaScript trampoline and back, and the page's port accesses, clock events
# and interrupts are full of such calls. So only the functions below catch.
# Elsewhere an exception passes through without running destructors, which
# the page's runs can afford: what it passes through between a stop or the
# program's exit and runProgram is the show's code (static state), the port
# binding and the machine's waits, which hold nothing then; a failure that
# reaches webShowRun ends the run.
#
# Every source that catches must be named here with its catching function
# (mangled, as the compiler names it); the web preset's configuration stops
# when a source with a catch is not named.
set(page_exception_catchers
  host/show_run.cpp _ZN4host10runProgramERKNSt3__28functionIFvvEEE
  host/web/page_run.cpp _ZN4host3web16parseSecondsListENSt3__217basic_string_viewIcNS1_11char_traitsIcEEEE
  # Not caught from, but its machine is destroyed when a failure passes.
  host/web/page_run.cpp _ZN4host3web9runOnPageERKNS0_11PageOptionsERKNSt3__28functionIFvvEEERKNS5_IFNS_12ShowPositionEvEEERNS0_8PageLinkE
  host/web/web_main.cpp webShowRun
  platform/dos.cpp _ZN8platform12_GLOBAL__N_112processStartEl
  # Catching that never runs on the page ("-"): no connection object, no
  # mixing thread.
  host/card_sound.cpp -
  platform/card_mixer.cpp -)

set(page_catching_sources)
set(page_catching_functions)
list(LENGTH page_exception_catchers count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET page_exception_catchers ${i} source)
  list(GET page_exception_catchers ${j} function)
  list(APPEND page_catching_sources ${CMAKE_SOURCE_DIR}/${source})
  if(NOT function STREQUAL "-")
    list(APPEND page_catching_functions ${function})
  endif()
endforeach()
set(page_catchers_file ${CMAKE_BINARY_DIR}/page_exception_catchers.txt)
string(REPLACE ";" "\n" lines "${page_catching_functions}")
file(WRITE ${page_catchers_file} "${lines}\n")

add_compile_options(-fexceptions "SHELL:-sEXCEPTION_CATCHING_ALLOWED=@${page_catchers_file}")
add_link_options(-fexceptions "SHELL:-sEXCEPTION_CATCHING_ALLOWED=@${page_catchers_file}")

# Stops the configuration when one of `targets` compiles a source with a catch
# that the list above does not name.
function(page_check_exception_catchers)
  foreach(target ${ARGN})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      if(NOT path MATCHES "\\.cpp$")
        continue()
      endif()
      file(STRINGS ${path} catches REGEX "catch *\\(")
      if(catches AND NOT path IN_LIST page_catching_sources)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
        message(FATAL_ERROR "${name} catches an exception, but host/web/page_exceptions.cmake "
                            "names no catching function of it for the page")
      endif()
    endforeach()
  endforeach()
endfunction()
