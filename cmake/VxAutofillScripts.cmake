# The autofill engine: five section files, in order, joined into one script
# that is compiled into the program (and left beside it for the page tests).
set(VX_AUTOFILL_SCRIPT_DIR ${CMAKE_SOURCE_DIR}/src/autofill/scripts)
set(VX_AUTOFILL_SECTIONS
  ${VX_AUTOFILL_SCRIPT_DIR}/01-field-discovery.js
  ${VX_AUTOFILL_SCRIPT_DIR}/02-field-filling.js
  ${VX_AUTOFILL_SCRIPT_DIR}/03-manual-match.js
  ${VX_AUTOFILL_SCRIPT_DIR}/04-ai-match.js
  ${VX_AUTOFILL_SCRIPT_DIR}/05-orchestrator.js)
set(VX_AUTOFILL_ENGINE_JS ${CMAKE_BINARY_DIR}/generated/autofill_engine.js)
set(VX_AUTOFILL_ENGINE_CPP ${CMAKE_BINARY_DIR}/generated/autofill_engine_script.cpp)
add_custom_command(
  OUTPUT ${VX_AUTOFILL_ENGINE_CPP} ${VX_AUTOFILL_ENGINE_JS}
  COMMAND ${CMAKE_COMMAND} "-DINPUTS=${VX_AUTOFILL_SECTIONS}"
    -DOUTPUT_JS=${VX_AUTOFILL_ENGINE_JS} -DOUTPUT_CPP=${VX_AUTOFILL_ENGINE_CPP}
    -DNAMESPACE=vx -DFUNCTION=autofill_engine_script
    -P ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
  DEPENDS ${VX_AUTOFILL_SECTIONS} ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
  COMMENT "Joining the autofill engine's sections"
  VERBATIM)
add_library(vx_autofill_script STATIC ${VX_AUTOFILL_ENGINE_CPP})
target_include_directories(vx_autofill_script PUBLIC ${CMAKE_SOURCE_DIR}/src)
add_custom_target(vx_autofill_engine_js DEPENDS ${VX_AUTOFILL_ENGINE_JS})
