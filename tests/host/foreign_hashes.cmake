# The whole show built for another processor (the arm64 preset), run under
# its emulator, against the native build's demo --hashes: every line the same.
set(SHOW_NATIVE_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH "the native build (the default preset)")
add_test(NAME ForeignProcessor.WholeShowHashesAsNative
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/foreign_hashes.sh ${SHOW_NATIVE_DIR}
                 $<TARGET_FILE:show_hashes> ${CMAKE_CROSSCOMPILING_EMULATOR})
