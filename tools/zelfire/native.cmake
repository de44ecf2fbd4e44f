# zelfire, the standalone renderer: the command line as a library (the tests and the benchmark
# call it) and the program around it. The module is linked in; images go through Debian's stb
# headers, animated GIFs through giflib when it is installed.
find_path(ZEL_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH)
if(NOT ZEL_STB_INCLUDE_DIR)
  message(FATAL_ERROR "zelfire needs the stb headers in /usr/include/stb (Debian package libstb-dev)")
endif()
find_package(GIF QUIET)

set(ZELFIRE_DIR ${CMAKE_SOURCE_DIR}/tools/zelfire)
set(ZELFIRE_SOURCES ${ZELFIRE_DIR}/zelfire_cli.cpp ${ZELFIRE_DIR}/image_io.cpp ${ZELFIRE_DIR}/sample.cpp
    ${ZELFIRE_DIR}/run.cpp ${ZELFIRE_DIR}/plugin_native.cpp
    ${ZELFIRE_DIR}/preview_animation.cpp)
if(GIF_FOUND)
  list(APPEND ZELFIRE_SOURCES ${ZELFIRE_DIR}/gif_giflib.cpp)
else()
  message(STATUS "giflib not found (Debian package libgif-dev): zelfire is built without GIF output")
  list(APPEND ZELFIRE_SOURCES ${ZELFIRE_DIR}/gif_none.cpp)
endif()

add_library(zelfire_lib STATIC ${ZELFIRE_SOURCES})
target_include_directories(zelfire_lib SYSTEM PUBLIC ${ZEL_STB_INCLUDE_DIR})
target_link_libraries(zelfire_lib PUBLIC zelcore testhost)
if(GIF_FOUND)
  target_link_libraries(zelfire_lib PRIVATE GIF::GIF)
endif()

add_executable(zelfire ${ZELFIRE_DIR}/main.cpp)
target_link_libraries(zelfire PRIVATE zelfire_lib)
