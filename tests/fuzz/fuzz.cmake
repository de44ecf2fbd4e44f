# libFuzzer targets (clang, configured with ZEL_FUZZ; scripts/fuzz.sh builds and runs them). The
# module code they reach is built with coverage and the sanitizers by the options in CMakeLists.txt.
set(ZEL_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
add_executable(preset_fuzz ${ZEL_FUZZ_DIR}/preset_fuzz.cpp)
target_link_libraries(preset_fuzz PRIVATE zelcore)
add_executable(filter_fuzz ${ZEL_FUZZ_DIR}/filter_fuzz.cpp ${ZEL_FUZZ_DIR}/fuzz_case.cpp)
target_link_libraries(filter_fuzz PRIVATE zelfire_lib)
add_executable(preview_fuzz ${ZEL_FUZZ_DIR}/preview_fuzz.cpp ${ZEL_FUZZ_DIR}/fuzz_case.cpp)
target_link_libraries(preview_fuzz PRIVATE zelfire_lib)
foreach(t preset_fuzz filter_fuzz preview_fuzz)
  target_link_options(${t} PRIVATE -fsanitize=fuzzer)
endforeach()
