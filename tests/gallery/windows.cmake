# The toolkit gallery: every control kind in one window with the skin's artwork; with
# --screenshot FILE.bmp it hovers a few controls, lets the flames burn and writes a picture.
set(GALLERY_SOURCES ${CMAKE_SOURCE_DIR}/tests/gallery/gallery.cpp ${CMAKE_SOURCE_DIR}/tests/gallery/art.cpp)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/bitmaps.rc)
  list(APPEND GALLERY_SOURCES ${CMAKE_SOURCE_DIR}/tests/gallery/gallery.rc)
endif()
add_executable(gallery WIN32 ${GALLERY_SOURCES})
target_link_libraries(gallery PRIVATE zelcore gdi32 user32 comdlg32 winmm shell32 version ${ZEL_STATIC_RUNTIME})
target_compile_definitions(gallery PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
