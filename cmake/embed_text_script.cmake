# Run with cmake -P: joins the files of INPUTS (a ;-list, in order) into
# OUTPUT_JS and writes OUTPUT_CPP, which defines the text as a C++ constant
# NAMESPACE::FUNCTION() returning std::string_view.
set(text "")
foreach(f IN LISTS INPUTS)
  file(READ ${f} part)
  string(APPEND text "${part}")
endforeach()
string(FIND "${text}" ")vxjs\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the script holds the raw-string delimiter )vxjs\"")
endif()
file(WRITE ${OUTPUT_JS} "${text}")
# Raw string pieces stay well under compiler limits for one literal.
string(LENGTH "${text}" total)
set(pieces "")
set(pos 0)
while(pos LESS total)
  string(SUBSTRING "${text}" ${pos} 8000 chunk)
  string(APPEND pieces "R\"vxjs(${chunk})vxjs\"\n")
  math(EXPR pos "${pos} + 8000")
endwhile()
file(WRITE ${OUTPUT_CPP}
"// Generated from the engine's section files; do not edit.\n"
"#include <string_view>\n\n"
"namespace ${NAMESPACE} {\n"
"namespace {\n"
"constexpr char kText[] =\n${pieces};\n"
"}  // namespace\n"
"std::string_view ${FUNCTION}() { return {kText, sizeof(kText) - 1}; }\n"
"}  // namespace ${NAMESPACE}\n")
