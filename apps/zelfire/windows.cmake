# zelfire for Windows (x64 and x86 from the two build trees): loads "ZelVedu2.8bf" from beside
# the program, or the file --plugin names, and drives its ENTRYPOINT for final renders. The
# preview animation needs the render pass itself, which the module does not export: it runs the
# module code linked into the program. PNG, JPEG, TIFF and WebP are decoded through the Windows
# Imaging Component (WebP where Windows has its codec), JPEG encoded through it; PNG is written by
# the native build's chunk writer over zlib (libz-mingw-w64-dev, linked statically); BMP, GIF,
# APNG, the TIFF writer, the metadata and the checks before decoding are the same code as the
# native build's; video is not written (it comes from the native build, through FFmpeg); stb's inflate and deflate stand in for zlib.
set(ZELFIRE_DIR ${CMAKE_SOURCE_DIR}/apps/zelfire)
add_executable(zelfire ${ZELFIRE_DIR}/main.cpp ${ZELFIRE_DIR}/zelfire_cli.cpp ${ZELFIRE_DIR}/colours.cpp
               ${ZELFIRE_DIR}/batch.cpp ${ZELFIRE_DIR}/batch_win32.cpp ${ZELFIRE_DIR}/image_io.cpp
               ${ZELFIRE_DIR}/image_probe.cpp ${ZELFIRE_DIR}/metadata.cpp ${ZELFIRE_DIR}/tiff_directory.cpp
               ${ZELFIRE_DIR}/bmp_codec.cpp ${ZELFIRE_DIR}/tiff_writer.cpp ${ZELFIRE_DIR}/codec_wic.cpp
               ${ZELFIRE_DIR}/zlib_stb.cpp ${ZELFIRE_DIR}/input_file_win32.cpp
               ${ZELFIRE_DIR}/gif_writer.cpp ${ZELFIRE_DIR}/output_file.cpp ${ZELFIRE_DIR}/console_win32.cpp
               ${ZELFIRE_DIR}/sample.cpp ${ZELFIRE_DIR}/run.cpp
               ${ZELFIRE_DIR}/plugin_win32.cpp ${ZELFIRE_DIR}/preview_animation.cpp ${ZELFIRE_DIR}/photo_source.cpp
               ${ZELFIRE_DIR}/fire_layer.cpp ${ZELFIRE_DIR}/animation_output.cpp ${ZELFIRE_DIR}/apng_writer.cpp
               ${ZELFIRE_DIR}/video_none.cpp ${ZELFIRE_DIR}/png_writer.cpp ${ZELFIRE_DIR}/png_deflate_zlib.cpp)
# The sample's lettering: stb_easy_font from the Debian stb headers; only that folder, never the
# host's /usr/include.
target_include_directories(zelfire SYSTEM PRIVATE /usr/include/stb)
target_compile_definitions(zelfire PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# zlib for MinGW from Debian (libz-mingw-w64-dev): its static archive, never the DLL's import library.
find_library(ZEL_MINGW_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(zelfire PRIVATE filterhost zelcore ${ZEL_MINGW_ZLIB} windowscodecs ole32 user32 gdi32 comdlg32 winmm shell32 version
                      ${ZEL_STATIC_RUNTIME})
if(TARGET ZelVedu2)
  add_dependencies(zelfire ZelVedu2)
endif()
