# The embedded asset store: every file of the built pages Brotli-compressed
# into the program. The pages are built from web/ with npm and Vite into the
# build folder: `npm ci` runs when node_modules is missing or older than the
# lock file, `npm run build` whenever a page source changes; the same build
# bundles the autofill engine (web/src/autofill) into VX_AUTOFILL_BUNDLE_DIR.
# VX_PAGES_DIR names an already built page folder instead (no npm for the
# pages then; the engine is still bundled from web/).
set(VX_PAGES_DIR "" CACHE PATH "A built page folder to embed instead of building web/")
# Empty: the pages carry no error-reporting client and send nothing.
set(VX_ERROR_REPORTING_DSN "" CACHE STRING
  "Error-reporting DSN (https://<key>@<host>/<project>) the main window reports to; empty for none")

add_executable(vx_asset_store_gen ${CMAKE_SOURCE_DIR}/tools/asset_store_gen/asset_store_gen.cpp)
target_compile_options(vx_asset_store_gen PRIVATE ${VX_WARNINGS})
target_link_libraries(vx_asset_store_gen PRIVATE PkgConfig::BROTLI)

set(VX_WEB_SRC ${CMAKE_SOURCE_DIR}/web)
set(VX_AUTOFILL_BUNDLE_DIR ${CMAKE_BINARY_DIR}/generated/autofill)
set(VX_AUTOFILL_BUNDLES ${VX_AUTOFILL_BUNDLE_DIR}/autofill_engine.js ${VX_AUTOFILL_BUNDLE_DIR}/autofill_engine_surface.js)
find_program(VX_NODE node)
find_program(VX_NPM npm)
if(NOT VX_NODE OR NOT VX_NPM)
  message(FATAL_ERROR "node and npm build the pages and the autofill engine (scripts/deps.sh installs them)")
endif()
# npm writes this file last in every install.
set(VX_WEB_MODULES ${VX_WEB_SRC}/node_modules/.package-lock.json)
add_custom_command(
  OUTPUT ${VX_WEB_MODULES}
  COMMAND ${VX_NPM} ci --no-audit --no-fund
  WORKING_DIRECTORY ${VX_WEB_SRC}
  DEPENDS ${VX_WEB_SRC}/package.json ${VX_WEB_SRC}/package-lock.json
  COMMENT "Installing the page build's npm packages (npm ci)"
  VERBATIM)
if(VX_PAGES_DIR)
  if(NOT VX_ERROR_REPORTING_DSN STREQUAL "")
    message(WARNING "VX_ERROR_REPORTING_DSN has no effect on the pages of VX_PAGES_DIR; build them with it instead")
  endif()
  set(VX_WEB_DIR ${VX_PAGES_DIR})
  file(GLOB_RECURSE VX_WEB_INPUTS CONFIGURE_DEPENDS ${VX_WEB_DIR}/*)
  file(GLOB_RECURSE VX_AUTOFILL_SOURCES CONFIGURE_DEPENDS ${VX_WEB_SRC}/src/autofill/*)
  add_custom_command(
    OUTPUT ${VX_AUTOFILL_BUNDLES}
    COMMAND ${CMAKE_COMMAND} -E env "VX_AUTOFILL_OUT_DIR=${VX_AUTOFILL_BUNDLE_DIR}"
      ${VX_NPM} run build:autofill --silent
    WORKING_DIRECTORY ${VX_WEB_SRC}
    DEPENDS ${VX_WEB_MODULES} ${VX_AUTOFILL_SOURCES} ${VX_WEB_SRC}/vite.autofill.ts
    COMMENT "Bundling the autofill engine (vite build)"
    VERBATIM)
else()
  set(VX_WEB_DIR ${CMAKE_BINARY_DIR}/web_dist)
  file(GLOB_RECURSE VX_WEB_SOURCES CONFIGURE_DEPENDS
    ${VX_WEB_SRC}/src/* ${VX_WEB_SRC}/public/* ${VX_WEB_SRC}/*.html)
  set(VX_WEB_STAMP ${CMAKE_BINARY_DIR}/web_dist.stamp)
  # Rewritten only when the setting changes, so a new DSN rebuilds the pages.
  set(VX_WEB_SETTINGS ${CMAKE_BINARY_DIR}/web_build_settings.txt)
  file(CONFIGURE OUTPUT ${VX_WEB_SETTINGS} CONTENT "VX_ERROR_REPORTING_DSN=${VX_ERROR_REPORTING_DSN}\n")
  # The setting is always passed, so one left in the caller's environment
  # never reaches the build.
  # The engine's bundles go to their own folder, never into the page store.
  add_custom_command(
    OUTPUT ${VX_WEB_STAMP} ${VX_AUTOFILL_BUNDLES}
    COMMAND ${CMAKE_COMMAND} -E env "VX_ERROR_REPORTING_DSN=${VX_ERROR_REPORTING_DSN}"
      "VX_AUTOFILL_OUT_DIR=${VX_AUTOFILL_BUNDLE_DIR}"
      ${VX_NPM} run build --silent -- --outDir ${VX_WEB_DIR} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${VX_WEB_STAMP}
    WORKING_DIRECTORY ${VX_WEB_SRC}
    DEPENDS ${VX_WEB_MODULES} ${VX_WEB_SOURCES} ${VX_WEB_SETTINGS}
      ${VX_WEB_SRC}/vite.config.ts ${VX_WEB_SRC}/vite.reporting.ts ${VX_WEB_SRC}/vite.autofill.ts
      ${VX_WEB_SRC}/tailwind.config.ts ${VX_WEB_SRC}/postcss.config.js
    COMMENT "Building the pages (vite build)"
    VERBATIM)
  set(VX_WEB_INPUTS ${VX_WEB_STAMP})
endif()

set(VX_WEB_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)
add_custom_command(
  OUTPUT ${VX_WEB_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/web_assets
  COMMAND vx_asset_store_gen ${VX_WEB_DIR} ${VX_WEB_ASSETS_CPP} ${CMAKE_BINARY_DIR}/generated/web_assets
  DEPENDS vx_asset_store_gen ${VX_WEB_INPUTS}
  COMMENT "Compressing the pages of ${VX_WEB_DIR} into the asset store"
  VERBATIM)

add_library(vx_web_assets STATIC ${VX_WEB_ASSETS_CPP})
target_include_directories(vx_web_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The shell's own tests run on small stand-in pages of their own
# (`standin_assets()`), whatever the real pages look like.
function(vx_standin_assets)
  set(dir ${CMAKE_SOURCE_DIR}/tests/fixtures/standin_pages)
  set(out ${CMAKE_BINARY_DIR}/generated/standin_assets.cpp)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/standin_assets
    COMMAND vx_asset_store_gen ${dir} ${out} ${CMAKE_BINARY_DIR}/generated/standin_assets standin_assets
    DEPENDS vx_asset_store_gen ${files}
    COMMENT "Compressing the stand-in pages"
    VERBATIM)
  add_library(vx_web_assets_standin STATIC ${out})
  target_include_directories(vx_web_assets_standin PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
