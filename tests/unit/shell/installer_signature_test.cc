/*
 * Checks verify_installer_signature with Ed25519 keys generated during the run. Signer hands out
 * its public key and its signatures as base64 text, and TempFile turns the content into an open
 * descriptor, which is what the verifier takes. The table then varies content, key and signature
 * to see which verdict comes back: an unusable key has a different error text from a signature
 * that does not fit, and a failing read gives the system's message.
 */
#include "src/main/core/installer_signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvel::shell {
namespace {

// Every 3 bytes begun become 4 characters, and EVP_EncodeBlock adds a NUL that it does not count,
// hence the extra 1. A 32-byte key gets 4 * (34 / 3) + 1 = 45 bytes and is cut back to 44.
std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// A key pair made for the test run, signing the SHA-256 digest as the platform's signer does.
class Signer {
 public:
  Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~Signer() { EVP_PKEY_free(key_); }
  // The destructor frees the key, so a copy would free it a second time.
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  std::string public_key() const {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_, raw, &size), 1);
    return base64(raw, size);
  }

  // Signs the 32 digest bytes rather than the content, so the verifier has to hash the file before
  // it can check anything.
  std::string sign(const std::string& content) const {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // The digest argument has to be null for Ed25519, which hashes internally and signs in a
    // single EVP_DigestSign call.
    EXPECT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_), 1);
    EXPECT_EQ(EVP_DigestSign(ctx, signature, &size, digest, sizeof digest), 1);
    EVP_MD_CTX_free(ctx);
    return base64(signature, size);
  }

 private:
  EVP_PKEY* key_;
};

// A file with the given content, open for reading, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/orvel-signature-test-XXXXXX";
    // mkstemp fills in the X's, so the path is copied only after this call.
    fd_ = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    lseek(fd_, 5, SEEK_SET);  // the check must not depend on the descriptor's offset
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
};

TEST(InstallerSignature, AcceptsOnlyTheSignedFileUnderTheBuildKey) {
  Signer platform;
  Signer stranger;
  // Larger than one read block, with a tail, so the digest is taken over several reads.
  std::string installer(3 * 1024 * 1024 + 7, 'i');
  // Breaks the run of equal bytes; without it, a reader that took one block twice in place of the
  // next would still get the right digest.
  installer[1234567] = 'x';
  std::string tampered = installer;
  // Flips a bit in the 7-byte tail, which a digest over whole blocks only would miss.
  tampered.back() ^= 1;
  const std::string good = platform.sign(installer);

  // A 64-byte signature is 88 characters of base64; the first 40 still decode, but to 30 bytes.
  // Four characters of key hold at most 3 bytes where 32 are needed. An empty file is accepted,
  // because its digest is signed like that of any other.
  struct Case {
    const char* what;
    std::string content;
    std::string key;
    std::string signature;
    std::string error;  // empty: accepted
  } cases[] = {
      {"signed", installer, platform.public_key(), good, ""},
      {"one bit changed", tampered, platform.public_key(), good, kSignatureInvalidText},
      {"another key signed it", installer, platform.public_key(), stranger.sign(installer),
       kSignatureInvalidText},
      {"checked against another key", installer, stranger.public_key(), good,
       kSignatureInvalidText},
      {"signature too short", installer, platform.public_key(), good.substr(0, 40),
       kSignatureInvalidText},
      {"signature not base64", installer, platform.public_key(), "!" + good.substr(1),
       kSignatureInvalidText},
      {"empty signature", installer, platform.public_key(), "", kSignatureInvalidText},
      {"no key", installer, "", good, kNoUpdateKeyText},
      {"key of the wrong length", installer, "QUJD", good, kNoUpdateKeyText},
      {"empty file", "", platform.public_key(), platform.sign(""), ""},
  };
  for (const Case& c : cases) {
    TempFile file(c.content);
    Result<void> verdict = verify_installer_signature(file.fd(), c.key, c.signature);
    if (c.error.empty()) {
      EXPECT_TRUE(verdict.ok()) << c.what << ": " << (verdict ? "" : verdict.error());
    } else {
      ASSERT_FALSE(verdict.ok()) << c.what;
      EXPECT_EQ(verdict.error(), c.error) << c.what;
    }
  }
}

TEST(InstallerSignature, UnreadableFileGivesTheSystemText) {
  Signer platform;
  // Descriptor -1 makes the read fail with EBADF. The signature is the right one for empty
  // content, so a verifier that took the failed read for an empty file would accept it.
  Result<void> verdict = verify_installer_signature(-1, platform.public_key(), platform.sign(""));
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace orvel::shell
