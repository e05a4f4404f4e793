// The check that every page call passes before it reaches a handler.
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
std::optional<std::vector<AccessEntry>> check_command_access(const AccessList& list,
                                                             std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerContext& caller);

}  // namespace orvel::acl
