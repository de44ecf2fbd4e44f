# Host identification test programs: one source, one executable per version resource
# (hostid_none has none at all). Each prints the hostFlag the module stores.
foreach(variant premiere lowercase premiere_pro no_translation none)
  set(sources ${CMAKE_SOURCE_DIR}/tests/hostid/hostid.cpp)
  if(NOT variant STREQUAL "none")
    list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/hostid/${variant}.rc)
  endif()
  add_executable(hostid_${variant} ${sources})
  target_link_libraries(hostid_${variant} PRIVATE filterhost ${ZEL_STATIC_RUNTIME})
  target_compile_definitions(hostid_${variant} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endforeach()
