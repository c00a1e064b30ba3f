# The autofill engine: the web build bundles web/src/autofill into one script
# (VxWebAssets: VX_AUTOFILL_BUNDLE_DIR), which is compiled into the program.
# The page tests' variant of the bundle stays beside it.
set(VX_AUTOFILL_ENGINE_JS ${VX_AUTOFILL_BUNDLE_DIR}/autofill_engine.js)
set(VX_AUTOFILL_ENGINE_CPP ${CMAKE_BINARY_DIR}/generated/autofill_engine_script.cpp)
add_custom_command(
  OUTPUT ${VX_AUTOFILL_ENGINE_CPP}
  COMMAND ${CMAKE_COMMAND} "-DINPUTS=${VX_AUTOFILL_ENGINE_JS}"
    -DOUTPUT_JS=${CMAKE_BINARY_DIR}/generated/autofill_engine.js -DOUTPUT_CPP=${VX_AUTOFILL_ENGINE_CPP}
    -DNAMESPACE=vx -DFUNCTION=autofill_engine_script
    -P ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
  DEPENDS ${VX_AUTOFILL_ENGINE_JS} ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
  COMMENT "Compiling the bundled autofill engine in"
  VERBATIM)
add_library(vx_autofill_script STATIC ${VX_AUTOFILL_ENGINE_CPP})
target_include_directories(vx_autofill_script PUBLIC ${CMAKE_SOURCE_DIR}/src)
