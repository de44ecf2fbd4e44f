# The dialog's benchmark: opening over a large image and the preview tick, under Wine.
add_executable(dialogbench ${CMAKE_SOURCE_DIR}/bench/dialogbench/dialogbench.cpp
               ${CMAKE_SOURCE_DIR}/tests/dialogtests/harness.cpp ${CMAKE_SOURCE_DIR}/tests/dialogtests/photo.cpp
               ${CMAKE_SOURCE_DIR}/apps/zelfire/preview_animation.cpp ${CMAKE_SOURCE_DIR}/resources/zelvedu2.rc)
target_link_libraries(dialogbench PRIVATE filterhost zelcore gdi32 user32 comdlg32 winmm shell32 version ${ZEL_STATIC_RUNTIME})
target_compile_definitions(dialogbench PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
