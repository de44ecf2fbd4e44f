# The generator of the skin's bitmaps (resources/bitmaps/*.bmp and resources/bitmaps.rc). The
# drawing code is a library so that the native tests can check the committed files against it.
file(GLOB ARTGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/artgen/*.cpp)
list(FILTER ARTGEN_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(zel_artwork STATIC ${ARTGEN_SOURCES})
add_executable(artgen ${CMAKE_SOURCE_DIR}/tools/artgen/main.cpp)
target_link_libraries(artgen PRIVATE zel_artwork)
target_compile_definitions(artgen PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# zel_tests is defined after the tools' files are included: link it once the directory is read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries zel_tests PRIVATE zel_artwork)
# The About picture's flame simulation takes seconds unoptimised; keep the Debug (sanitizer) test
# run short. Optimisation does not change a byte: the code uses no contraction and no fast-math.
target_compile_options(zel_artwork PRIVATE -O2)
