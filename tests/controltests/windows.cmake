# The toolkit's Windows tests: a console program that drives the control classes through their
# window procedures on a visible window (run under Wine with a virtual display).
file(GLOB CONTROLTESTS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/controltests/*.cpp)
add_executable(controltests ${CONTROLTESTS_SOURCES})
target_link_libraries(controltests PRIVATE zelcore gdi32 user32 comdlg32 winmm shell32 version ${ZEL_STATIC_RUNTIME})
target_compile_definitions(controltests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
