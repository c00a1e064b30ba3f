/*
 * Serves files from a sorted table of Brotli streams. A request path first becomes a key through
 * asset_key_for_path; load then finds the entry by binary search, unpacks it into a fresh buffer
 * and derives the content type from the key's extension. The store holds only a pointer to the
 * table and its length, so the entries must outlive it.
 */
#include "platform/shell/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace vx::shell {

const EmbeddedAsset* AssetStore::find(std::string_view key) const {
  const EmbeddedAsset* begin = table_.entries;
  const EmbeddedAsset* end = table_.entries + table_.count;
  // lower_bound yields the first path not less than the key, which need not be equal. With
  // "/a.css" and "/index.html" in the table, "/b.js" lands on "/index.html" and the check below
  // rejects it. An unsorted table would make existing files unfindable.
  const EmbeddedAsset* it = std::lower_bound(
      begin, end, key, [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
  if (it == end || std::string_view(it->path) != key) return nullptr;
  return it;
}

ShellResult<Asset> AssetStore::load(std::string_view key) const {
  const EmbeddedAsset* entry = find(key);
  if (entry == nullptr) return shell_err("asset not found: " + std::string(key));
  Asset asset;
  asset.content_type = content_type_for(key);
  asset.bytes.resize(entry->plain_size);
  // Capacity going in, bytes written coming out.
  std::size_t out_size = entry->plain_size;
  // An empty file is stored as a one-byte stream; the decoder still wants a
  // valid output pointer.
  unsigned char dummy = 0;
  unsigned char* out = asset.bytes.empty() ? &dummy : asset.bytes.data();
  if (entry->plain_size == 0) out_size = 0;
  BrotliDecoderResult rc = BrotliDecoderDecompress(entry->size, entry->data, &out_size, out);
  // A stream longer than plain_size fails in the decoder; a shorter one succeeds and is caught by
  // the size comparison.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry->plain_size) {
    return shell_err("asset does not decompress: " + std::string(key));
  }
  return asset;
}

std::vector<std::string> AssetStore::keys() const {
  std::vector<std::string> out;
  out.reserve(table_.count);
  for (std::size_t i = 0; i < table_.count; ++i) out.emplace_back(table_.entries[i].path);
  return out;
}

namespace {
// -1 marks a character that is no hex digit, which leaves the escape undecoded.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Decodes once, then normalises: "a%20b.js" becomes "/a b.js", and "%2541" becomes "%41" with a
// slash in front, not "/A".
std::string asset_key_for_path(std::string_view path) {
  std::string decoded;
  decoded.reserve(path.size() + 1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the path; a cut-off or malformed escape such as "%2" or "%zz" is
    // kept literally.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    decoded.push_back(path[i]);
  }
  // Runs after decoding, so a leading "%2F" counts as the slash. An empty path becomes "/" here
  // and then the index page.
  if (decoded.empty() || decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  if (decoded == "/") decoded = "/index.html";
  return decoded;
}

std::string content_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".xml", "application/xml"},
  };
  std::size_t slash = path.rfind('/');
  // Only the last path segment counts, so the dot in "/v1.2/readme" is not taken for an extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // From the last dot and in lower case: "app.min.JS" gives ".js".
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

}  // namespace vx::shell
