/*
 * Checks the Brotli decoder, the table of embedded files built on it, and the choice of content
 * type from a path. The test data is compressed at run time by compress(), so each expected text
 * is compared with what went into the encoder. The damaged streams are cut, altered or extended
 * copies of a valid one, and the decoder must return nothing for them, not a partial text.
 */
#include "framework/assets/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/assets/content_type.h"

namespace orvel::assets {
namespace {

std::string compress(const std::string& input) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  // Works both ways: the encoder reads it as the room in out and sets it to the number of bytes
  // written, which is why the returned string is cut to this size.
  std::size_t out_size = out.size();
  bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                  input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                                  &out_size, out.data());
  EXPECT_TRUE(ok);
  return std::string(reinterpret_cast<const char*>(out.data()), out_size);
}

const std::string kPage =
    "<!doctype html>\n<!-- placeholder -->\n<html><head></head><body></body></html>\n";

TEST(BrotliTest, DecodesWholeStreamsAndRejectsDamagedOnes) {
  const std::string stored = compress(kPage);
  // Not compressible into a single metadata block: exercises output spread over many chunks.
  std::string large;
  // The largest product, 199999 * 7919 = 1583792081, still fits a 32-bit int. The text begins
  // "0,7919,5831,", since 15838 % 10007 is 5831.
  for (int i = 0; i < 200000; ++i) large += std::to_string(i * 7919 % 10007) + ",";
  const std::string stored_large = compress(large);

  std::string corrupt = stored;
  // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
  // this row differs from the truncated ones.
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5a);

  struct Case {
    const char* name;
    std::string stored;
    // std::nullopt means the stream must be refused, while an empty string is a real result. That
    // separates "empty input", a valid stream that decodes to nothing, from "no bytes at all",
    // which is no stream.
    std::optional<std::string> expected;
  } cases[] = {
      {"whole page", stored, kPage},
      {"large output", stored_large, large},
      {"empty input", compress(""), std::string()},
      {"truncated by one byte", stored.substr(0, stored.size() - 1), std::nullopt},
      {"truncated to half", stored.substr(0, stored.size() / 2), std::nullopt},
      {"no bytes at all", "", std::nullopt},
      {"flipped bits", corrupt, std::nullopt},
      {"stray bytes after the end", stored + "x", std::nullopt},
      {"not brotli", "<html></html>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brotli_decompress(c.stored), c.expected) << c.name;
  }
}

TEST(BrotliTest, OutputAboveTheCapIsRefused) {
  const std::string stored = compress(std::string(100000, 'a'));
  // The cap is inclusive: 100000 bytes pass a cap of 100000. One byte less and the whole output is
  // refused, not shortened.
  EXPECT_EQ(brotli_decompress(stored, 100000), std::string(100000, 'a'));
  EXPECT_EQ(brotli_decompress(stored, 99999), std::nullopt);
}

TEST(EmbeddedAssetsTest, LooksUpEntriesByExactKeyOnly) {
  const std::string stored = compress(kPage);
  // Three bytes are not a complete stream, so "/broken.html" is a key that exists but cannot be
  // decoded; get() must answer it like a missing key.
  const std::string broken = stored.substr(0, 3);
  EmbeddedAssets table;
  table.entries = {{"/index.html", stored}, {"/broken.html", broken}};

  EXPECT_EQ(table.get("/index.html"), kPage);
  // No normalizing takes place before the lookup: a missing or doubled slash, another letter case
  // or a query string makes a different key.
  for (const char* key : {"index.html", "/index.html/", "/INDEX.html", "/index.htm", "/", "",
                          "/index.html?x=1", "//index.html", "/broken.html"}) {
    EXPECT_EQ(table.get(key), std::nullopt) << key;
  }
  // Reading never changes the stored bytes.
  EXPECT_EQ(table.entries[0].stored, stored);
}

TEST(ContentTypeTest, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/app/main.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/data.json", "application/json"},
      {"/icon.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/mod.wasm", "application/wasm"},
      {"/README", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  // Only the last dot of the last path segment counts, in any letter case: "/archive.tar.gz" is
  // looked up as "gz" and "/dir.d/file" has no extension. Both get application/octet-stream, the
  // fallback type.
  for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace orvel::assets
