// The access list: which page commands may be called, from which window labels and from which
// pages. Pure data plus the compiled matchers; built once at start-up and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/pattern/glob.h"
#include "framework/pattern/url_pattern.h"

namespace orvel::acl {

// A compiled origin pattern with the text it was compiled from. The compiled form is shared by
// reference count between the list and the entries handed to a call.
struct OriginPattern {
  std::string text;
  std::shared_ptr<const pattern::UrlPattern> compiled;
};

struct LocalContext {};
struct RemoteContext {
  OriginPattern origin;
};
using CallerContextPattern = std::variant<LocalContext, RemoteContext>;

struct AccessEntry {
  CallerContextPattern context;
  std::vector<pattern::Glob> window_globs;
  std::vector<pattern::Glob> webview_globs;
  std::optional<std::uint64_t> scope;
};

struct AccessList {
  std::map<std::string, std::vector<AccessEntry>> allowed;
  std::map<std::string, std::vector<AccessEntry>> denied;
  std::map<std::uint64_t, std::string> command_scopes;  // scope values as JSON text; empty here
  std::map<std::string, std::string> global_scopes;     // empty here
  bool check_app_commands = true;
};

}  // namespace orvel::acl
