# Native build: the module code as a static library, the test host, the tools and the tests.
add_library(zelcore STATIC ${ENGINE_SOURCES} ${PRESET_SOURCES} ${HOST_SOURCES} ${DIALOG_PORTABLE_SOURCES}
            ${CMAKE_SOURCE_DIR}/host/platform_native.cpp)

file(GLOB TESTHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/testhost/*.cpp)
add_library(testhost STATIC ${TESTHOST_SOURCES})

# Each native program brings its own native.cmake.
file(GLOB TOOL_NATIVE_CMAKE ${CMAKE_SOURCE_DIR}/tools/*/native.cmake)
foreach(f IN LISTS TOOL_NATIVE_CMAKE)
  include(${f})
endforeach()

enable_testing()
find_package(GTest REQUIRED)
file(GLOB NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
add_executable(zel_tests ${NATIVE_TESTS})
target_link_libraries(zel_tests PRIVATE zelcore testhost GTest::gtest GTest::gtest_main)
# The standalone renderer's command line is tested in-process; its GIFs are read back with giflib.
find_package(GIF REQUIRED)
target_link_libraries(zel_tests PRIVATE zelfire_lib GIF::GIF)
target_compile_definitions(zel_tests PRIVATE ZEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
include(GoogleTest)
gtest_discover_tests(zel_tests DISCOVERY_TIMEOUT 60)

if(ZEL_FUZZ)
  include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
endif()

# The GIMP plug-in and its tests.
include(${CMAKE_SOURCE_DIR}/gimp/gimp.cmake)
