// The shell's own content, stored Brotli-compressed in the program and decompressed when read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::assets {

struct AssetEntry {
  std::string_view key;     // path key, for example "/index.html"
  std::string_view stored;  // the Brotli stream, borrowed from the program's constant data
};

struct EmbeddedAssets {
  std::vector<AssetEntry> entries;
  std::vector<std::string> csp_hashes_global;
  std::map<std::string, std::vector<std::string>> csp_hashes_per_page;

  // The decompressed bytes of the entry with exactly this key; nothing for any other key or for
  // a stream that fails to decompress. The stored bytes are never changed.
  std::optional<std::string> get(std::string_view key) const;
};

// Decompresses a whole Brotli (RFC 7932) stream; nothing when it is corrupt or truncated.
std::optional<std::string> brotli_decompress(std::string_view stored);

}  // namespace orvel::assets
