# The main dialog's Windows tests: the module code and its resources linked into one console
# program that opens the real dialog through the filter host and drives it (run under Wine).
file(GLOB DIALOGTESTS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dialogtests/*.cpp)
add_executable(dialogtests ${DIALOGTESTS_SOURCES} ${CMAKE_SOURCE_DIR}/apps/zelfire/preview_animation.cpp
               ${CMAKE_SOURCE_DIR}/resources/zelvedu2.rc)
target_link_libraries(dialogtests PRIVATE filterhost zelcore gdi32 user32 comdlg32 winmm shell32 version ${ZEL_STATIC_RUNTIME})
target_compile_definitions(dialogtests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
