# zelbench: timings and memory of the filter on a large procedural image (a program, not a test).
add_executable(zelbench ${CMAKE_SOURCE_DIR}/bench/zelbench/bench.cpp)
target_link_libraries(zelbench PRIVATE zelfire_lib)
