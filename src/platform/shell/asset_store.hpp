// The embedded asset store: every file of the page folder, Brotli-compressed
// and compiled into the program (the table is generated at build time by
// tools/asset_store_gen), looked up by URL path and decompressed per request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell {

// One stored file. `path` is its URL path below the page root, beginning
// with "/"; `data` holds the Brotli stream.
struct EmbeddedAsset {
  const char* path;
  const unsigned char* data;
  std::size_t size;
  std::size_t plain_size;
};

// Entries sorted by path (byte order), so lookup is a binary search.
struct AssetTable {
  const EmbeddedAsset* entries = nullptr;
  std::size_t count = 0;
};

// The table compiled into this program.
const AssetTable& embedded_assets();

struct Asset {
  std::string content_type;
  std::vector<unsigned char> bytes;
};

class AssetStore {
 public:
  explicit AssetStore(AssetTable table = embedded_assets()) : table_(table) {}

  const EmbeddedAsset* find(std::string_view key) const;
  // Decompressed bytes and content type; "asset not found: <key>" for an
  // unknown key, an error too for a stream that does not decompress whole.
  ShellResult<Asset> load(std::string_view key) const;
  std::vector<std::string> keys() const;

 private:
  AssetTable table_;
};

// The store key of a request path or a page name: percent escapes decoded, a
// leading "/" added, "" and "/" mean "/index.html".
std::string asset_key_for_path(std::string_view path);

// Content type by file extension ("text/html", "application/javascript" …);
// "application/octet-stream" when unknown.
std::string content_type_for(std::string_view path);

}  // namespace vx::shell
