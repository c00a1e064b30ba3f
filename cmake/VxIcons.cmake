# The program's own icon set (assets/icons, rendered from its SVG by
# make_icons.sh) compiled into the program as PNG bytes.
set(VX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VX_ICONS_CPP ${CMAKE_BINARY_DIR}/generated/program_icons.cpp)

set(body "// Generated from assets/icons by cmake/VxIcons.cmake.\n#include \"program_icons.hpp\"\n\nnamespace vx {\nnamespace {\n")
set(table "")
foreach(size IN LISTS VX_ICON_SIZES)
  set(png ${CMAKE_SOURCE_DIR}/assets/icons/vormilex-${size}.png)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
  file(READ ${png} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char k${size}[] = {${bytes}};\n")
  string(APPEND table "      {${size}, std::vector<unsigned char>(k${size}, k${size} + sizeof k${size})},\n")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::vector<ProgramIcon>& program_icons() {\n  static const std::vector<ProgramIcon> icons = {\n${table}  };\n  return icons;\n}\n\n}  // namespace vx\n")
file(GENERATE OUTPUT ${VX_ICONS_CPP} CONTENT "${body}")
