# Native build: the module code as a static library, the filter host, the programs and the tests.
list(FILTER SAFEWRITE_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
# The layers below the plug-in interface (engine, preset format, safe file writing) are a library
# of their own, so that a front end on the engine's face (apps/gimp) links nothing of host/.
add_library(zelengine STATIC ${ENGINE_SOURCES} ${PRESET_SOURCES} ${SAFEWRITE_SOURCES})
# What a front end that is not a plug-in host needs on top of the engine's face (frontend/): the
# final render over an image it reads, the preview's view and frames. The GIMP plug-in and the
# browser page are built on it.
file(GLOB FRONTEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*.cpp)
add_library(zelfrontend STATIC ${FRONTEND_SOURCES})
target_link_libraries(zelfrontend PUBLIC zelengine)
add_library(zelcore STATIC ${HOST_SOURCES} ${DIALOG_PORTABLE_SOURCES} ${CMAKE_SOURCE_DIR}/host/platform_native.cpp)
target_link_libraries(zelcore PUBLIC zelengine)

file(GLOB FILTERHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/filterhost/*.cpp)
add_library(filterhost STATIC ${FILTERHOST_SOURCES})

enable_testing()
find_package(GTest REQUIRED)

# Each native program brings its own native.cmake: the products (apps/), the build-time
# generators (tools/), the benchmarks (bench/) and the test programs (tests/).
file(GLOB PROGRAM_NATIVE_CMAKE ${CMAKE_SOURCE_DIR}/apps/*/native.cmake ${CMAKE_SOURCE_DIR}/tools/*/native.cmake
     ${CMAKE_SOURCE_DIR}/bench/*/native.cmake ${CMAKE_SOURCE_DIR}/tests/*/native.cmake)
foreach(f IN LISTS PROGRAM_NATIVE_CMAKE)
  include(${f})
endforeach()

file(GLOB NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
add_executable(zel_tests ${NATIVE_TESTS})
target_link_libraries(zel_tests PRIVATE zelcore filterhost GTest::gtest GTest::gtest_main)
# The standalone renderer's command line is tested in-process; its GIFs are read back with giflib.
find_package(GIF REQUIRED)
target_link_libraries(zel_tests PRIVATE zelfire_lib GIF::GIF ${ZEL_FFMPEG_LIBRARIES})
target_compile_definitions(zel_tests PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
include(GoogleTest)
gtest_discover_tests(zel_tests DISCOVERY_TIMEOUT 60)

if(ZEL_FUZZ)
  include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
endif()
