# A module is a static library built from a set of source globs under src/.
#   vx_module(NAME vx_forms
#             SOURCES utils/json_forms/*.cpp utils/structs/*.cpp
#             DEPS vx_base nlohmann_json::nlohmann_json)
# Every module is compiled with our warning set; all of them together form
# vormilex_desktop_lib.
set(VX_ALL_MODULES "" CACHE INTERNAL "")

set(VX_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

function(vx_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(files "")
  foreach(pattern IN LISTS M_SOURCES)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${pattern})
    list(APPEND files ${found})
  endforeach()
  if(NOT files)
    # A module whose sources are not written yet still exists as a target.
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS})
  else()
    add_library(${M_NAME} STATIC ${files})
    target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${M_NAME} PRIVATE ${VX_WARNINGS})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})
  endif()
  set(VX_ALL_MODULES ${VX_ALL_MODULES} ${M_NAME} CACHE INTERNAL "")
endfunction()

# One GoogleTest program per test folder: tests/<folder>/*.cpp linked with the
# given modules. Test names are discovered when the tests run.
function(vx_test)
  cmake_parse_arguments(T "" "NAME;FOLDER" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_FOLDER}/*.cpp)
  if(NOT files)
    return()
  endif()
  add_executable(${T_NAME} ${files} ${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.cpp)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${T_NAME} PRIVATE ${VX_WARNINGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} vx_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${T_PROPERTIES})
endfunction()
