# Windows build (MinGW-w64): the module "ZelVedu2.8bf" and the Windows programs.
file(GLOB DIALOG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dialog/*.cpp)
file(GLOB CONTROL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/controls/*.cpp)
list(FILTER SAFEWRITE_SOURCES EXCLUDE REGEX "_posix\\.cpp$")

# The C and C++ runtimes are linked in: the module may import only system DLLs.
set(ZEL_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
# Release modules and programs carry no symbol table.
add_link_options($<$<CONFIG:Release>:-s>)

# The module code as one library (the module and the programs that run its code in-process link
# it); module/ puts the module together: the settings dialog for the filtering drive, the library
# entry and the exports.
add_library(zelcore STATIC ${ENGINE_SOURCES} ${PRESET_SOURCES} ${SAFEWRITE_SOURCES} ${HOST_SOURCES}
            ${DIALOG_SOURCES} ${CONTROL_SOURCES} ${CMAKE_SOURCE_DIR}/host/platform_win32.cpp
            ${CMAKE_SOURCE_DIR}/module/settings_dialog.cpp)
target_compile_definitions(zelcore PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_library(ZelVedu2 SHARED ${CMAKE_SOURCE_DIR}/module/dllmain.cpp ${CMAKE_SOURCE_DIR}/resources/zelvedu2.rc
            ${CMAKE_SOURCE_DIR}/module/exports.def)
target_link_libraries(ZelVedu2 PRIVATE -Wl,--whole-archive zelcore -Wl,--no-whole-archive
                      user32 gdi32 comdlg32 winmm shell32 version kernel32 ${ZEL_STATIC_RUNTIME})
set_target_properties(ZelVedu2 PROPERTIES PREFIX "" SUFFIX ".8bf" OUTPUT_NAME "ZelVedu2")
# The dialog procedure is stdcall on x86 (DissolveProc@16); it is exported by its plain name.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(ZelVedu2 PRIVATE -Wl,--enable-stdcall-fixup)
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/resources/zelvedu2.rc APPEND PROPERTY COMPILE_DEFINITIONS
             $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:ZEL_WIN64>)
# The script embeds the generated PiPL, AETE and bitmaps; rebuild it when they change.
file(GLOB SKIN_BITMAPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/bitmaps/*.bmp)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/resources/zelvedu2.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/resources/pipl_x86.bin ${CMAKE_SOURCE_DIR}/resources/pipl_x64.bin
             ${CMAKE_SOURCE_DIR}/resources/aete.bin ${CMAKE_SOURCE_DIR}/resources/bitmaps.rc ${SKIN_BITMAPS})

file(GLOB FILTERHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/filterhost/*.cpp)
add_library(filterhost STATIC ${FILTERHOST_SOURCES})

# Each Windows program brings its own windows.cmake: the products (apps/), the benchmarks (bench/)
# and the test programs (tests/).
file(GLOB PROGRAM_WINDOWS_CMAKE ${CMAKE_SOURCE_DIR}/apps/*/windows.cmake ${CMAKE_SOURCE_DIR}/tools/*/windows.cmake
     ${CMAKE_SOURCE_DIR}/bench/*/windows.cmake ${CMAKE_SOURCE_DIR}/tests/*/windows.cmake)
foreach(f IN LISTS PROGRAM_WINDOWS_CMAKE)
  include(${f})
endforeach()
