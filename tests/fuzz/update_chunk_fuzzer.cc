// The chunk decoder against a reference decoding of the same text: OpenSSL's base64 block
// decoder, fed the text after the update's rules have been applied by hand (cut at the first
// '=', white space removed, a lone final character dropped, padding added). Any byte outside the
// alphabet and the four white-space characters before the first '=' must fail the chunk, and a
// failed chunk must leave the output buffer as it was. Runs under the address and undefined
// behaviour sanitizers, which also catch a read or write past either buffer.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/main/core/update_rules.h"

namespace {

bool in_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}
bool is_skipped(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The reference: nothing when the chunk must be refused.
bool reference_decode(std::string_view text, std::vector<std::uint8_t>& out) {
  std::string plain;
  for (unsigned char c : text) {
    if (c == '=') break;
    if (is_skipped(c)) continue;
    if (!in_alphabet(c)) return false;
    plain.push_back(static_cast<char>(c));
  }
  if (plain.size() % 4 == 1) plain.pop_back();  // six bits make no byte
  std::size_t padding = (4 - plain.size() % 4) % 4;
  plain.append(padding, '=');
  std::vector<unsigned char> decoded(plain.size() / 4 * 3 + 1);
  int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size()));
  if (length < 0) std::abort();  // the reference refused what the rules accept
  out.assign(decoded.begin(), decoded.begin() + (length - static_cast<int>(padding)));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text is copied into a buffer of exactly its size, so that any read past it is caught.
  std::vector<char> exact(data, data + size);
  std::string_view text(exact.data(), exact.size());

  std::vector<std::uint8_t> expected;
  bool valid = reference_decode(text, expected);

  const std::vector<std::uint8_t> before = {0xAA, 0x55};
  std::vector<std::uint8_t> got = before;
  bool decoded = orvel::shell::decode_base64_chunk(text, got);
  if (decoded != valid) std::abort();
  if (!decoded) {
    if (got != before) std::abort();
    return 0;
  }
  if (got.size() != before.size() + expected.size()) std::abort();
  if (!std::equal(expected.begin(), expected.end(), got.begin() + 2)) std::abort();
  if (expected.size() > size / 4 * 3 + 3) std::abort();
  return 0;
}
