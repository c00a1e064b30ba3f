# The pages' command contract (web/src/shared/commands.generated.ts) is
# written from the native command table and capability grants by
# vx_command_contract. The file is kept in the source tree, so the pages
# build without a native build; the target `command-contract` rewrites it,
# and the test command_contract_current fails while it is out of date.
add_executable(vx_command_contract ${CMAKE_SOURCE_DIR}/tools/command_contract/command_contract.cpp)
target_compile_options(vx_command_contract PRIVATE ${VX_WARNINGS})
target_link_libraries(vx_command_contract PRIVATE vx_commands vx_config)

set(VX_COMMAND_CONTRACT ${CMAKE_SOURCE_DIR}/web/src/shared/commands.generated.ts)
add_custom_target(command-contract
  COMMAND vx_command_contract --write ${VX_COMMAND_CONTRACT}
  DEPENDS vx_command_contract
  COMMENT "Writing the pages' command contract from the native tables"
  VERBATIM)
