# A user at the filter's dialog, played from another process (tests of zelfire --dialog).
add_executable(dialogclick ${CMAKE_SOURCE_DIR}/tests/dialogclick/dialogclick.cpp)
target_link_libraries(dialogclick PRIVATE user32 ${ZEL_STATIC_RUNTIME})
target_compile_definitions(dialogclick PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
