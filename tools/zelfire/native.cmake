# zelfire, the standalone renderer: the command line as a library (the tests and the benchmark
# call it) and the program around it. The module is linked in; PNG goes through libspng, JPEG
# through libjpeg-turbo's TurboJPEG (Debian packages libspng-dev, libturbojpeg0-dev); BMP and GIF
# are our own code. The sample's lettering comes from stb_easy_font (libstb-dev).
find_path(ZEL_STB_INCLUDE_DIR stb_easy_font.h PATHS /usr/include/stb NO_DEFAULT_PATH)
find_path(ZEL_SPNG_INCLUDE_DIR spng.h)
find_library(ZEL_SPNG_LIBRARY spng)
find_path(ZEL_TURBOJPEG_INCLUDE_DIR turbojpeg.h)
find_library(ZEL_TURBOJPEG_LIBRARY turbojpeg)
foreach(need ZEL_STB_INCLUDE_DIR ZEL_SPNG_INCLUDE_DIR ZEL_SPNG_LIBRARY ZEL_TURBOJPEG_INCLUDE_DIR ZEL_TURBOJPEG_LIBRARY)
  if(NOT ${need})
    message(FATAL_ERROR "zelfire needs libstb-dev, libspng-dev and libturbojpeg0-dev (scripts/setup.sh installs them)")
  endif()
endforeach()

set(ZELFIRE_DIR ${CMAKE_SOURCE_DIR}/tools/zelfire)
set(ZELFIRE_SOURCES ${ZELFIRE_DIR}/zelfire_cli.cpp ${ZELFIRE_DIR}/image_io.cpp ${ZELFIRE_DIR}/image_probe.cpp
    ${ZELFIRE_DIR}/bmp_codec.cpp ${ZELFIRE_DIR}/codec_native.cpp ${ZELFIRE_DIR}/gif_writer.cpp
    ${ZELFIRE_DIR}/output_file.cpp ${ZELFIRE_DIR}/console_posix.cpp ${ZELFIRE_DIR}/sample.cpp ${ZELFIRE_DIR}/run.cpp
    ${ZELFIRE_DIR}/plugin_native.cpp ${ZELFIRE_DIR}/preview_animation.cpp ${ZELFIRE_DIR}/photo_source.cpp)

add_library(zelfire_lib STATIC ${ZELFIRE_SOURCES})
target_include_directories(zelfire_lib SYSTEM PUBLIC ${ZEL_STB_INCLUDE_DIR} ${ZEL_SPNG_INCLUDE_DIR}
                           ${ZEL_TURBOJPEG_INCLUDE_DIR})
target_link_libraries(zelfire_lib PUBLIC zelcore testhost PRIVATE ${ZEL_SPNG_LIBRARY} ${ZEL_TURBOJPEG_LIBRARY})

add_executable(zelfire ${ZELFIRE_DIR}/main.cpp)
target_link_libraries(zelfire PRIVATE zelfire_lib)
