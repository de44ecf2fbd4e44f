# The GIMP plug-in (apps/gimp/): a second front end on the engine, a GIMP 2.10 plug-in in C++
# against libgimp and GTK 2. It calls the engine's face and links the layers below the plug-in
# interface only (zelengine: engine, preset format, safe file writing; zelfrontend: the final
# render's walk, the preview's view and frames, the dialog's table). Its part without GIMP (the run
# modes' settings) is a library the tests link; the plug-in itself is built when pkg-config finds gimpui-2.0
# (Debian's libgimp2.0-dev), into a folder laid out as it installs: gimp-plugin/zelfire/zelfire
# with the preset library beside it.
set(ZELGIMP_DIR ${CMAKE_SOURCE_DIR}/apps/gimp)
add_library(zelgimp_core STATIC ${ZELGIMP_DIR}/run_settings.cpp)
target_link_libraries(zelgimp_core PUBLIC zelfrontend zelengine)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(GIMPUI QUIET IMPORTED_TARGET gimpui-2.0>=2.10)
endif()
if(GIMPUI_FOUND)
  set(ZELGIMP_PLUGIN_DIR ${CMAKE_BINARY_DIR}/gimp-plugin/zelfire)
  add_executable(zelfire_gimp ${ZELGIMP_DIR}/plugin.cpp ${ZELGIMP_DIR}/dialog.cpp ${ZELGIMP_DIR}/preview.cpp
                 ${ZELGIMP_DIR}/preset_files.cpp ${ZELGIMP_DIR}/drawable_io.cpp)
  # GIMP 2.10 looks for the executable of a plug-in folder under the folder's name.
  set_target_properties(zelfire_gimp PROPERTIES OUTPUT_NAME zelfire RUNTIME_OUTPUT_DIRECTORY ${ZELGIMP_PLUGIN_DIR})
  target_link_libraries(zelfire_gimp PRIVATE zelgimp_core PkgConfig::GIMPUI)
  add_custom_command(TARGET zelfire_gimp POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources/presets/Devi20Rodev
                             ${ZELGIMP_PLUGIN_DIR}/Devi20Rodev)
else()
  message(STATUS "gimpui-2.0 not found: the GIMP plug-in is not built (libgimp2.0-dev)")
endif()
