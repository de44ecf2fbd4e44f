# Generator of the PiPL and AETE resource files under resources/.
add_executable(zel_resgen ${CMAKE_SOURCE_DIR}/tools/resgen/resgen.cpp)
target_compile_definitions(zel_resgen PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
