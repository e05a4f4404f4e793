/*
 * Decides whether an open installer file was signed with the given key. verify_installer_signature
 * decodes both base64 texts, has sha256_of reduce the file to 32 bytes, and gives those bytes to
 * OpenSSL's Ed25519 check as the message. The first step to fail ends the check with its own error
 * text. The deleter types free the OpenSSL objects on each return path.
 */
#include "src/main/core/installer_signature.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "src/main/core/update_rules.h"

namespace orvel::shell {
namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kReadBlock = 1 << 20;

// Standard base64 of exactly `size` bytes; nothing for any other text.
std::optional<std::vector<std::uint8_t>> decode_exact(std::string_view text, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  // The decoder takes any amount of data and needs no padding, so the size is tested here. A
  // 32-byte key is 43 characters, with or without '=': 43 x 6 = 258 bits, of which the last 2 are
  // dropped.
  if (!decode_base64_chunk(text, bytes) || bytes.size() != size) return std::nullopt;
  return bytes;
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The SHA-256 digest of everything the file holds, read with pread so that the descriptor's
// offset stays where it was.
Result<std::array<unsigned char, 32>> sha256_of(int fd) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return make_error("SHA-256 is not available");
  }
  std::vector<unsigned char> block(kReadBlock);
  off_t offset = 0;
  for (;;) {
    ssize_t got = pread(fd, block.data(), block.size(), offset);
    if (got < 0) {
      // A signal interrupted the read before any data came, so the same offset is tried again.
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
      return make_error("SHA-256 failed");
    }
    // pread may give less than a full block, so the offset moves by what arrived.
    offset += got;
  }
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return make_error("SHA-256 failed");
  }
  return digest;
}

}  // namespace

Result<void> verify_installer_signature(int fd, std::string_view public_key_base64,
                                        std::string_view signature_base64) {
  std::optional<std::vector<std::uint8_t>> key = decode_exact(public_key_base64, kPublicKeyBytes);
  if (!key) return make_error(kNoUpdateKeyText);
  std::optional<std::vector<std::uint8_t>> signature =
      decode_exact(signature_base64, kSignatureBytes);
  if (!signature) return make_error(kSignatureInvalidText);

  // A malformed key or signature has been refused by now, without reading the file.
  Result<std::array<unsigned char, 32>> digest = sha256_of(fd);
  if (!digest) return Error{digest.error()};

  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return make_error(kNoUpdateKeyText);
  // Ed25519 takes no separate digest: the SHA-256 digest above is the message that was signed.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return make_error(kNoUpdateKeyText);
  }
  int verdict = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), digest->data(),
                                 digest->size());
  // OpenSSL may answer with a negative value as well as 0, so anything but 1 is a refusal.
  if (verdict != 1) return make_error(kSignatureInvalidText);
  return {};
}

}  // namespace orvel::shell
