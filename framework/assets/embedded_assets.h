// The shell's own content, stored Brotli-compressed in the program and decompressed when read.
#pragma once

#include <cstddef>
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

// The most bytes one entry may decompress to. The entries are the program's own constants, so a
// larger output can only come from a damaged stream; the cap keeps such a stream from exhausting
// memory.
inline constexpr std::size_t kMaxAssetSize = 64u * 1024u * 1024u;

// Decompresses a whole Brotli (RFC 7932) stream; nothing when it is corrupt, truncated, followed by
// stray bytes, or would decompress to more than `max_size` bytes (kMaxAssetSize by default).
std::optional<std::string> brotli_decompress(std::string_view stored);
std::optional<std::string> brotli_decompress(std::string_view stored, std::size_t max_size);

}  // namespace orvel::assets
