# The test host on Windows: loads ZelVedu2.8bf and checks its resources and runs against the DLL.
add_executable(winhost ${CMAKE_SOURCE_DIR}/tests/winhost/winhost.cpp ${CMAKE_SOURCE_DIR}/tests/winhost/dialog_watch.cpp)
target_link_libraries(winhost PRIVATE filterhost user32 ${ZEL_STATIC_RUNTIME})
target_compile_definitions(winhost PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
