// The call parser's fast path against nlohmann::json::parse on the same text: both must accept
// and refuse the same texts and give the same values with the same number types. The input is
// put behind enough white space to take the fast path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/ipc/json_parse.h"

namespace {

// Equal values whose numbers are also of equal kinds (unsigned, signed, floating).
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_number_float()) return a.dump() == b.dump();  // NaN never occurs; -0.0 must stay
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(4096, ' ');
  text.append(reinterpret_cast<const char*>(data), size);
  nlohmann::json expected = nlohmann::json::parse(text, nullptr, false);
  std::optional<nlohmann::json> got = orvel::framework::ipc::parse_json(text);
  if (expected.is_discarded() != !got.has_value()) std::abort();
  if (got && !same(*got, expected)) std::abort();
  return 0;
}
