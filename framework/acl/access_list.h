// The access list: which page commands may be called, from which window labels and from which
// pages. Pure data plus the compiled matchers; built once at start-up and read-only afterwards, so
// it may be read from any thread without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/pattern/glob.h"
#include "framework/pattern/url_pattern.h"

namespace orvel::acl {

// A compiled origin pattern. The compiled form, which also keeps the text it was compiled from,
// is shared by reference count between the list and the entries handed to a call, so copying an
// entry copies no pattern.
struct OriginPattern {
  std::shared_ptr<const pattern::UrlPattern> compiled;

  const std::string& text() const { return compiled->text(); }
};

struct LocalContext {};
struct RemoteContext {
  OriginPattern origin;
};
using CallerContextPattern = std::variant<LocalContext, RemoteContext>;

struct AccessEntry {
  CallerContextPattern context;
  std::vector<pattern::Glob> window_globs;  // copies share their compiled form
  std::vector<pattern::Glob> webview_globs;
  std::optional<std::uint64_t> scope;
};

// Keys are command texts compared byte for byte; the transparent comparator lets a check look a
// command up by string_view without building a string.
using AccessRules = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

struct AccessList {
  AccessRules allowed;
  AccessRules denied;
  std::map<std::uint64_t, std::string> command_scopes;  // scope values as JSON text; empty here
  std::map<std::string, std::string> global_scopes;     // empty here
  bool check_app_commands = true;
};

}  // namespace orvel::acl
