// Prints, for the same data in the same run:
//   - chunk ingestion: orvel_update_chunk (decode, open, append, close, progress figures) over
//     64 MiB of installer in chunks of 64 KiB to 4 MiB of base64 text, in GB/s of decoded bytes,
//     against GNU `base64 -d` decoding the same text into a file, and the ratio; the decoder
//     alone, for reference;
//   - verification of a signed 64 MiB installer (SHA-256 of the file, then Ed25519), against
//     `openssl dgst -sha256 -binary` followed by `openssl pkeyutl -verify -rawin` on the digest,
//     the same check made by the command-line tool, and the ratio.
// Everything runs in a temporary directory that is removed at the end.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "src/main/core/installer_signature.h"
#include "src/main/core/update_rules.h"
#include "src/main/update_commands.h"

namespace {

using namespace orvel;
using Clock = std::chrono::steady_clock;

// An application that takes the progress events and drops them.
class QuietApp : public framework::App {
 public:
  const framework::AppContext& context() const override { return context_; }
  Result<framework::WindowHandle> build_window(framework::WindowBuilder) override {
    return Error{"none"};
  }
  framework::WindowHandle get_window(const std::string&) override { return nullptr; }
  std::vector<framework::WindowHandle> windows() override { return {}; }
  Result<void> emit(const std::string&, nlohmann::json) override { return {}; }
  Result<void> emit_json_text(const std::string&, const std::string&) override { return {}; }
  void exit(int) override {}

 private:
  framework::AppContext context_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string base64(const std::vector<unsigned char>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

double timed_command(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds_since(start);
}

std::string read_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n')) out.pop_back();
  return out;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/orvel-bench-update-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  setenv("TMPDIR", dir.c_str(), 1);

  constexpr std::size_t kInstaller = 64u << 20;
  std::vector<unsigned char> installer(kInstaller);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i < installer.size(); i += 8) {
    std::uint64_t r = random();
    std::copy_n(reinterpret_cast<unsigned char*>(&r), 8, installer.data() + i);
  }
  const std::string text = base64(installer);
  { std::ofstream(dir + "/installer.b64", std::ios::binary) << text; }

  auto app = std::make_shared<QuietApp>();
  shell::UpdateSlot slot;
  std::printf("chunk ingestion of a 64 MiB installer (GB/s of decoded bytes, median of 5):\n");
  for (std::size_t chunk : {64u << 10, 256u << 10, 1u << 20, 4u << 20}) {
    std::vector<double> ours, decode_only, gnu;
    for (int round = 0; round < 5; ++round) {
      (void)shell::orvel_update_begin(slot, "bench.AppImage", kInstaller, std::nullopt);
      auto start = Clock::now();
      for (std::size_t at = 0; at < text.size(); at += chunk) {
        Result<nlohmann::json> r =
            shell::orvel_update_chunk(*app, slot, std::string_view(text).substr(at, chunk));
        if (!r) {
          std::fprintf(stderr, "chunk failed: %s\n", r.error().c_str());
          return 1;
        }
      }
      ours.push_back(seconds_since(start));

      std::vector<std::uint8_t> buffer;
      start = Clock::now();
      for (std::size_t at = 0; at < text.size(); at += chunk) {
        buffer.clear();
        shell::decode_base64_chunk(std::string_view(text).substr(at, chunk), buffer);
      }
      decode_only.push_back(seconds_since(start));

      gnu.push_back(timed_command("base64 -d '" + dir + "/installer.b64' >'" + dir + "/gnu.bin'"));
    }
    double gb = static_cast<double>(kInstaller) / 1e9;
    double a = gb / median(ours), b = gb / median(gnu), c = gb / median(decode_only);
    std::printf(
        "  chunks of %5zu KiB: ours %.2f GB/s, GNU base64 -d %.2f GB/s, ratio %.2f"
        " (decoder alone %.2f GB/s)\n",
        chunk >> 10, a, b, a / b, c);
  }

  // Verification of the same installer, signed as the platform signs.
  const std::string file = dir + "/signed.AppImage";
  {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(installer.data()),
               static_cast<std::streamsize>(installer.size()));
  }
  const std::string key = dir + "/key.pem";
  timed_command("openssl genpkey -algorithm ed25519 -out '" + key + "' 2>/dev/null");
  timed_command("openssl pkey -in '" + key + "' -pubout -out '" + dir + "/pub.pem'");
  const std::string public_key =
      read_command("openssl pkey -in '" + key + "' -pubout -outform DER | tail -c 32 | base64");
  timed_command("openssl dgst -sha256 -binary '" + file + "' >'" + dir + "/digest' && " +
                "openssl pkeyutl -sign -rawin -inkey '" + key + "' -in '" + dir +
                "/digest' -out '" + dir + "/sig'");
  const std::string signature = read_command("base64 -w0 '" + dir + "/sig'");

  std::vector<double> ours, cli;
  for (int round = 0; round < 5; ++round) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto start = Clock::now();
    Result<void> verdict = shell::verify_installer_signature(fd, public_key, signature);
    ours.push_back(seconds_since(start));
    close(fd);
    if (!verdict) {
      std::fprintf(stderr, "verification failed: %s\n", verdict.error().c_str());
      return 1;
    }
    // pkeyutl signs and verifies pure Ed25519 in one shot, so it reads the digest from a file.
    cli.push_back(timed_command("openssl dgst -sha256 -binary '" + file + "' >'" + dir +
                                "/check' && openssl pkeyutl -verify -rawin -pubin -inkey '" + dir +
                                "/pub.pem' -sigfile '" + dir + "/sig' -in '" + dir +
                                "/check' >/dev/null"));
  }
  std::printf(
      "verification of a signed 64 MiB installer (median of 5): ours %.1f ms, openssl "
      "dgst + pkeyutl -verify %.1f ms, ratio %.2f\n",
      median(ours) * 1e3, median(cli) * 1e3, median(ours) / median(cli));

  std::filesystem::remove_all(dir);
  return 0;
}
