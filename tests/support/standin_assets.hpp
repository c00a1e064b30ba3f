#pragma once
// The stand-in pages of tests/fixtures/standin_pages as an asset table: the
// shell's tests load them instead of the program's real pages.
#include "platform/shell/asset_store.hpp"

namespace vx::shell {
const AssetTable& standin_assets();
}
