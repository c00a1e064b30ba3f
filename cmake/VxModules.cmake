# A module is a static library built from every source below one folder of
# src/:
#   vx_module(NAME vx_structs FOLDER records/structs DEPS vx_json_forms
#     DESCRIPTION "every record as a field table")
# DEPS names the modules (and outside libraries) it uses: exactly the modules
# its sources include, from lower layers (VX_LAYERS) or its own top folder.
# The foundation modules (VX_FOUNDATION_MODULES) are every module's without
# naming. DESCRIPTION is its line in README.md's module table. Every module is
# compiled with our warning set; all of them together form
# vormilex_desktop_lib.
set(VX_ALL_MODULES "" CACHE INTERNAL "")
set_property(GLOBAL PROPERTY VX_MODULE_FOLDERS "")

set(VX_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 with optimisation reports Asio's own coroutine frames as freed by
  # a mismatched operator delete (a false positive: the frame's class
  # declares both); an optimised build would otherwise stop there.
  # At -O3 it also reports overlapping copies inside std::string's own
  # insert and replace (GCC bug 105651), a false positive as well.
  list(APPEND VX_WARNINGS -Wno-mismatched-new-delete -Wno-restrict)
endif()

function(vx_module)
  cmake_parse_arguments(M "" "NAME;FOLDER;DESCRIPTION" "DEPS" ${ARGN})
  if(NOT M_FOLDER)
    message(FATAL_ERROR "vx_module ${M_NAME}: FOLDER is required")
  endif()
  if(M_UNPARSED_ARGUMENTS)
    # A semicolon in DESCRIPTION splits it, for one.
    message(FATAL_ERROR "vx_module ${M_NAME}: unexpected arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${M_FOLDER}/*.cpp)
  # A module may hold another module's folder (channel/http inside channel):
  # the inner one is named first and its sources are not the outer one's.
  get_property(known GLOBAL PROPERTY VX_MODULE_FOLDERS)
  foreach(folder IN LISTS known)
    string(FIND "${folder}/" "${M_FOLDER}/" inner)
    string(FIND "${M_FOLDER}/" "${folder}/" outer)
    if(outer EQUAL 0)
      message(FATAL_ERROR "vx_module ${M_NAME}: ${M_FOLDER} lies inside ${folder}; "
                          "name the inner module first")
    elseif(inner EQUAL 0)
      list(FILTER files EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${folder}/")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VX_MODULE_FOLDERS ${M_FOLDER})
  # The include check's map: module, folder, the modules it declares (not the
  # foundations it gets without naming), description.
  set(uses "")
  foreach(dep IN LISTS M_DEPS)
    if(dep MATCHES "^vx_")
      list(APPEND uses ${dep})
    endif()
  endforeach()
  list(JOIN uses "," uses_text)
  set_property(GLOBAL APPEND PROPERTY VX_MODULE_MAP
    "${M_NAME}\t${M_FOLDER}\t${uses_text}\t${M_DESCRIPTION}")
  if(NOT M_NAME IN_LIST VX_FOUNDATION_MODULES)
    list(APPEND M_DEPS ${VX_FOUNDATION_MODULES})
  endif()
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
    add_dependencies(${M_NAME} vx_include_check)
  endif()
  set(VX_ALL_MODULES ${VX_ALL_MODULES} ${M_NAME} CACHE INTERNAL "")
endfunction()

# Fails the build when a source under src/ includes a header of a module that
# its own module does not declare, when a declared module is never included,
# or when a declaration points up or sideways across the layers. Runs before
# any module compiles. The target vx_module_table writes README.md's module
# table; the test module_table_current fails when it is out of date.
function(vx_include_check)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(map ${CMAKE_BINARY_DIR}/module_map.txt)
  get_property(lines GLOBAL PROPERTY VX_MODULE_MAP)
  list(JOIN lines "\n" text)
  file(WRITE ${map}.in "${text}\n")
  configure_file(${map}.in ${map} COPYONLY)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp)
  set(stamp ${CMAKE_BINARY_DIR}/module_includes.ok)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_module_includes.py
      --src ${CMAKE_SOURCE_DIR}/src --map ${map} --stamp ${stamp}
      --foundation ${VX_FOUNDATION_MODULES} --layers ${VX_LAYERS}
      --allow ${VX_LAYER_BREAKS}
    DEPENDS ${sources} ${map} ${CMAKE_SOURCE_DIR}/cmake/check_module_includes.py
    COMMENT "Checking that every module includes only the modules it uses"
    VERBATIM)
  add_custom_target(vx_include_check DEPENDS ${stamp})
  add_custom_target(vx_module_table
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_module_includes.py
      --src ${CMAKE_SOURCE_DIR}/src --map ${map} --readme ${CMAKE_SOURCE_DIR}/README.md
      --write-readme
    COMMENT "Writing README.md's module table from src/CMakeLists.txt"
    VERBATIM)
  # The tests run the same check on the tree and on the README.
  set_property(GLOBAL PROPERTY VX_MODULE_CHECK_ARGS
    --src ${CMAKE_SOURCE_DIR}/src --map ${map} --foundation ${VX_FOUNDATION_MODULES}
    --layers ${VX_LAYERS} --allow ${VX_LAYER_BREAKS})
endfunction()

# One GoogleTest program per test folder: tests/<folder>/*.cpp linked with the
# given modules. Test names are discovered when the tests run.
function(vx_test)
  cmake_parse_arguments(T "" "NAME;FOLDER" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_FOLDER}/*.cpp)
  if(NOT files)
    return()
  endif()
  add_executable(${T_NAME} ${files} ${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.cpp
    ${CMAKE_SOURCE_DIR}/tests/ci_set_up_failure.cpp)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${T_NAME} PRIVATE ${VX_WARNINGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} vx_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${T_PROPERTIES})
endfunction()
