# zelfire, the standalone renderer: the command line as a library (the tests and the benchmark
# call it) and the program around it. The module is linked in; PNG goes through libspng, JPEG
# through libjpeg-turbo, TIFF through libtiff, WebP through libwebp and the profile's zlib stream
# through zlib, MP4 and WebM video through FFmpeg's libraries (Debian packages libspng-dev,
# libjpeg62-turbo-dev, libtiff-dev, libwebp-dev, zlib1g-dev, libavcodec-dev, libavformat-dev,
# libswscale-dev, libavutil-dev); PNG's common kind is decoded through libdeflate and written
# through ISA-L's deflate (libdeflate-dev, libisal-dev); BMP, GIF, APNG, the TIFF writer and the
# metadata are our own code. The sample's lettering
# comes from stb_easy_font (libstb-dev).
find_path(ZEL_STB_INCLUDE_DIR stb_easy_font.h PATHS /usr/include/stb NO_DEFAULT_PATH)
find_path(ZEL_SPNG_INCLUDE_DIR spng.h)
find_library(ZEL_SPNG_LIBRARY spng)
find_path(ZEL_JPEG_INCLUDE_DIR jpeglib.h)
find_library(ZEL_JPEG_LIBRARY jpeg)
find_path(ZEL_TIFF_INCLUDE_DIR tiffio.h)
find_library(ZEL_TIFF_LIBRARY tiff)
find_path(ZEL_WEBP_INCLUDE_DIR webp/mux.h)
find_library(ZEL_WEBP_LIBRARY webp)
find_library(ZEL_WEBPMUX_LIBRARY webpmux)
find_library(ZEL_WEBPDEMUX_LIBRARY webpdemux)
find_path(ZEL_DEFLATE_INCLUDE_DIR libdeflate.h)
find_library(ZEL_DEFLATE_LIBRARY deflate)
find_path(ZEL_ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
find_library(ZEL_ISAL_LIBRARY isal)
# Video: FFmpeg's libraries (libavcodec-dev, libavformat-dev, libswscale-dev, libavutil-dev).
find_path(ZEL_AV_INCLUDE_DIR libavformat/avformat.h)
find_library(ZEL_AVFORMAT_LIBRARY avformat)
find_library(ZEL_AVCODEC_LIBRARY avcodec)
find_library(ZEL_SWSCALE_LIBRARY swscale)
find_library(ZEL_AVUTIL_LIBRARY avutil)
find_path(ZEL_ZLIB_INCLUDE_DIR zlib.h)
find_library(ZEL_ZLIB_LIBRARY z)
foreach(need ZEL_STB_INCLUDE_DIR ZEL_SPNG_INCLUDE_DIR ZEL_SPNG_LIBRARY ZEL_JPEG_INCLUDE_DIR ZEL_JPEG_LIBRARY
        ZEL_TIFF_INCLUDE_DIR ZEL_TIFF_LIBRARY ZEL_WEBP_INCLUDE_DIR ZEL_WEBP_LIBRARY ZEL_WEBPMUX_LIBRARY
        ZEL_WEBPDEMUX_LIBRARY ZEL_ZLIB_INCLUDE_DIR ZEL_ZLIB_LIBRARY ZEL_DEFLATE_INCLUDE_DIR ZEL_DEFLATE_LIBRARY
        ZEL_ISAL_INCLUDE_DIR ZEL_ISAL_LIBRARY ZEL_AV_INCLUDE_DIR ZEL_AVFORMAT_LIBRARY
        ZEL_AVCODEC_LIBRARY ZEL_SWSCALE_LIBRARY ZEL_AVUTIL_LIBRARY)
  if(NOT ${need})
    message(FATAL_ERROR "zelfire needs libstb-dev, libspng-dev, libjpeg62-turbo-dev, libtiff-dev, libwebp-dev, zlib1g-dev, libdeflate-dev, libisal-dev, libavcodec-dev, libavformat-dev, libswscale-dev and libavutil-dev (scripts/setup.sh installs them)")
  endif()
endforeach()

set(ZELFIRE_DIR ${CMAKE_SOURCE_DIR}/apps/zelfire)
set(ZELFIRE_SOURCES ${ZELFIRE_DIR}/zelfire_cli.cpp ${ZELFIRE_DIR}/colours.cpp ${ZELFIRE_DIR}/batch.cpp
    ${ZELFIRE_DIR}/image_io.cpp ${ZELFIRE_DIR}/image_probe.cpp ${ZELFIRE_DIR}/metadata.cpp
    ${ZELFIRE_DIR}/tiff_directory.cpp ${ZELFIRE_DIR}/bmp_codec.cpp ${ZELFIRE_DIR}/tiff_writer.cpp
    ${ZELFIRE_DIR}/codec_png.cpp ${ZELFIRE_DIR}/png_writer.cpp ${ZELFIRE_DIR}/png_deflate_isal.cpp
    ${ZELFIRE_DIR}/codec_jpeg.cpp ${ZELFIRE_DIR}/codec_tiff.cpp
    ${ZELFIRE_DIR}/codec_webp.cpp ${ZELFIRE_DIR}/zlib_native.cpp ${ZELFIRE_DIR}/gif_writer.cpp
    ${ZELFIRE_DIR}/output_file.cpp ${ZELFIRE_DIR}/input_file_posix.cpp ${ZELFIRE_DIR}/console_posix.cpp
    ${ZELFIRE_DIR}/batch_posix.cpp ${ZELFIRE_DIR}/sample.cpp ${ZELFIRE_DIR}/run.cpp
    ${ZELFIRE_DIR}/plugin_native.cpp ${ZELFIRE_DIR}/preview_animation.cpp ${ZELFIRE_DIR}/photo_source.cpp
    ${ZELFIRE_DIR}/fire_layer.cpp ${ZELFIRE_DIR}/animation_output.cpp ${ZELFIRE_DIR}/apng_writer.cpp
    ${ZELFIRE_DIR}/video_ffmpeg.cpp)

add_library(zelfire_lib STATIC ${ZELFIRE_SOURCES})
target_include_directories(zelfire_lib SYSTEM PUBLIC ${ZEL_STB_INCLUDE_DIR} ${ZEL_SPNG_INCLUDE_DIR}
                           ${ZEL_JPEG_INCLUDE_DIR} ${ZEL_TIFF_INCLUDE_DIR} ${ZEL_WEBP_INCLUDE_DIR} ${ZEL_ZLIB_INCLUDE_DIR}
                           ${ZEL_DEFLATE_INCLUDE_DIR} ${ZEL_ISAL_INCLUDE_DIR} ${ZEL_AV_INCLUDE_DIR})
# Public: the tests make and read back their fixtures with the same libraries.
target_link_libraries(zelfire_lib PUBLIC zelcore filterhost ${ZEL_SPNG_LIBRARY} ${ZEL_JPEG_LIBRARY}
                      ${ZEL_TIFF_LIBRARY} ${ZEL_WEBPMUX_LIBRARY} ${ZEL_WEBPDEMUX_LIBRARY} ${ZEL_WEBP_LIBRARY}
                      ${ZEL_DEFLATE_LIBRARY} ${ZEL_ISAL_LIBRARY} ${ZEL_ZLIB_LIBRARY} ${CMAKE_DL_LIBS})
# FFmpeg is opened when a video is written (video_ffmpeg.cpp), not linked: its libraries and the
# codecs they bring are over a hundred, whose loading cost every run 80 ms. The tests read videos
# back with it, so they link it.
set(ZEL_FFMPEG_LIBRARIES ${ZEL_AVFORMAT_LIBRARY} ${ZEL_AVCODEC_LIBRARY} ${ZEL_SWSCALE_LIBRARY} ${ZEL_AVUTIL_LIBRARY})

add_executable(zelfire ${ZELFIRE_DIR}/main.cpp)
target_link_libraries(zelfire PRIVATE zelfire_lib)
