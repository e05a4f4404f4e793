#include "framework/acl/access_check.h"

#include "framework/url/url.h"

namespace orvel::acl {

namespace {

// The Remote caller's address, parsed on first use: a call whose key has no Remote entry, or a
// Local caller, never pays for the parse. Calls come from the same few pages again and again, so
// the last address parsed on this thread is kept with its components (or its failure to parse);
// the check runs on the main thread, so in practice this is one entry for the whole program.
class CallerAddress {
 public:
  explicit CallerAddress(const CallerContext& caller) : caller_(caller) {}

  bool is_local() const { return std::holds_alternative<LocalCaller>(caller_); }

  // Nothing when the caller is Local or its address does not parse. The pointer stays valid until
  // the next check on this thread.
  const pattern::UrlComponents* components() {
    const auto* remote = std::get_if<RemoteCaller>(&caller_);
    if (remote == nullptr) return nullptr;
    thread_local Memo last;
    if (!last.filled || last.address != remote->address) {
      last.address = remote->address;
      last.filled = true;
      last.components.reset();
      if (auto address = url::Url::parse(remote->address)) {
        last.components = pattern::UrlComponents::of(*address);
      }
    }
    return last.components ? &*last.components : nullptr;
  }

 private:
  struct Memo {
    bool filled = false;
    std::string address;
    std::optional<pattern::UrlComponents> components;
  };
  const CallerContext& caller_;
};

bool context_matches(const CallerContextPattern& context, CallerAddress& caller) {
  if (std::holds_alternative<LocalContext>(context)) return caller.is_local();
  if (caller.is_local()) return false;
  const pattern::UrlComponents* address = caller.components();
  return address != nullptr && std::get<RemoteContext>(context).origin.compiled->matches(*address);
}

bool any_glob_matches(const std::vector<pattern::Glob>& globs, std::string_view label) {
  for (const pattern::Glob& glob : globs) {
    if (glob.matches(label)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<AccessEntry>> check_command_access(const AccessList& list,
                                                             std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerContext& caller) {
  if (list.denied.find(command) != list.denied.end()) return std::nullopt;
  const auto rule = list.allowed.find(command);
  if (rule == list.allowed.end()) return std::nullopt;

  CallerAddress address(caller);
  std::optional<std::vector<AccessEntry>> matched;
  for (const AccessEntry& entry : rule->second) {
    // The label test is the cheaper one; the origin test may need the address parsed.
    const bool label_matches = any_glob_matches(entry.webview_globs, webview_label) ||
                               any_glob_matches(entry.window_globs, window_label);
    if (!label_matches || !context_matches(entry.context, address)) continue;
    if (!matched) matched.emplace().reserve(rule->second.size());
    matched->push_back(entry);
  }
  return matched;
}

}  // namespace orvel::acl
