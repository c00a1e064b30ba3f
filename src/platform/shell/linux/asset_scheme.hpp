// The "vormilex" address scheme: our pages and their files, served from the
// embedded asset store.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/shell/asset_store.hpp"

namespace vx::shell::linux_shell {

// Answers one request of the scheme: the asset with its type, or 404.
void answer_asset_request(const AssetStore& store, WebKitURISchemeRequest* request);

}  // namespace vx::shell::linux_shell
