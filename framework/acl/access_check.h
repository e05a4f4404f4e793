// The check that every page call passes before it reaches a handler. Pure; safe on any thread
// while nothing writes the list (the list is written once, at start-up).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/acl/access_list.h"

namespace orvel::acl {

// Where the calling page comes from, as the carrier established it.
struct LocalCaller {};
struct RemoteCaller {
  std::string address;  // the calling document's address (or origin), as received
};
using CallerContext = std::variant<LocalCaller, RemoteCaller>;

// The entries of `command`'s key that match the caller, in list order, or nothing when the call
// gets no grant. `command` is compared byte for byte as the page sent it.
//
// In this order: a command that is a key of `denied` gets no grant; otherwise the key's entries
// in `allowed` are kept when their context matches the caller (a Local entry a Local caller; a
// Remote entry a Remote caller whose address matches the entry's origin pattern; an address that
// does not parse matches nothing) and one of their webview globs matches `webview_label` or one
// of their window globs matches `window_label`. The caller's address is parsed at most once; the
// compiled patterns are shared with the returned copies.
std::optional<std::vector<AccessEntry>> check_command_access(const AccessList& list,
                                                             std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerContext& caller);

}  // namespace orvel::acl
