# The page in Debian's Chromium (headless for the test runs, in a window under
# Xvfb for the play) against the native build's demo and data: one CTest test
# per group of page_test.py.
set(page_test ${CMAKE_CURRENT_LIST_DIR}/page_test.py)
foreach(group PageTestRuns PagePlay)
  # -B: importing browser.py leaves no __pycache__ in the sources.
  add_test(NAME ${group} COMMAND python3 -B ${page_test} -v ${group})
  set_tests_properties(${group} PROPERTIES
    ENVIRONMENT "SHOW_SITE=${CMAKE_BINARY_DIR}/site;SHOW_NATIVE=${SHOW_NATIVE_DIR}"
    TIMEOUT 600)
endforeach()
