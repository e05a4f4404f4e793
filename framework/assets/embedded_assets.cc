#include "framework/assets/embedded_assets.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>

namespace orvel::assets {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view stored, std::size_t max_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::size_t available_in = stored.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
  std::string output;
  std::array<std::uint8_t, 16 * 1024> chunk{};

  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    std::size_t produced = chunk.size() - available_out;
    if (produced > max_size - output.size()) return std::nullopt;
    output.append(reinterpret_cast<const char*>(chunk.data()), produced);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored entry is not what was written.
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input is consumed and the stream has not ended: it is truncated.
        return std::nullopt;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::string> brotli_decompress(std::string_view stored) {
  return brotli_decompress(stored, kMaxAssetSize);
}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  for (const auto& entry : entries) {
    if (entry.key == key) return brotli_decompress(entry.stored);
  }
  return std::nullopt;
}

}  // namespace orvel::assets
