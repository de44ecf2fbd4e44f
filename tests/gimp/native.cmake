# The GIMP plug-in's tests without GIMP: the walk against the renderer's run through the filter
# host, the arguments, the last values, the preview's arithmetic and the dialog's table.
file(GLOB ZELGIMP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gimp/*.cpp)
add_executable(zel_gimp_tests ${ZELGIMP_TESTS})
target_link_libraries(zel_gimp_tests PRIVATE zelgimp_core zelfire_lib filterhost zelcore GTest::gtest GTest::gtest_main)
target_compile_definitions(zel_gimp_tests PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Its fuzz target (clang, ZEL_FUZZ; scripts/fuzz.sh 20 gimp_walk_fuzz): the walk against the
# plug-in interface's run on the filter targets' inputs, the preview's views, the arguments.
if(ZEL_FUZZ)
  add_executable(gimp_walk_fuzz ${CMAKE_SOURCE_DIR}/tests/gimp/fuzz/walk_fuzz.cpp ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_case.cpp)
  target_link_libraries(gimp_walk_fuzz PRIVATE zelgimp_core zelfire_lib)
  target_link_options(gimp_walk_fuzz PRIVATE -fsanitize=fuzzer)
endif()
