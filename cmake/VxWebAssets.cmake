# The embedded asset store: every file of the page folder Brotli-compressed
# into the program. The real front end's build output (web/dist) is used when
# it exists, the stand-in pages (web/public) otherwise.
if(EXISTS ${CMAKE_SOURCE_DIR}/web/dist/index.html)
  set(VX_WEB_DIR ${CMAKE_SOURCE_DIR}/web/dist)
else()
  set(VX_WEB_DIR ${CMAKE_SOURCE_DIR}/web/public)
endif()

add_executable(vx_asset_store_gen ${CMAKE_SOURCE_DIR}/tools/asset_store_gen/asset_store_gen.cpp)
target_compile_options(vx_asset_store_gen PRIVATE ${VX_WARNINGS})
target_link_libraries(vx_asset_store_gen PRIVATE PkgConfig::BROTLI)

file(GLOB_RECURSE VX_WEB_FILES CONFIGURE_DEPENDS ${VX_WEB_DIR}/*)
set(VX_WEB_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)
add_custom_command(
  OUTPUT ${VX_WEB_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/web_assets
  COMMAND vx_asset_store_gen ${VX_WEB_DIR} ${VX_WEB_ASSETS_CPP} ${CMAKE_BINARY_DIR}/generated/web_assets
  DEPENDS vx_asset_store_gen ${VX_WEB_FILES}
  COMMENT "Compressing the pages of ${VX_WEB_DIR} into the asset store"
  VERBATIM)

add_library(vx_web_assets STATIC ${VX_WEB_ASSETS_CPP})
target_include_directories(vx_web_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
