#include "shared-signin/src/net/platform_calls.h"

namespace orvel::signin {

NetResult<TokenPair> refresh_session(HttpClient&, std::string_view) {
  return NetError::Unavailable;
}
NetResult<std::string> mint_ticket(HttpClient&, std::string_view) { return NetError::Unavailable; }
NetResult<ClientSession> open_client_session(HttpClient&, std::string_view) {
  return NetError::Unavailable;
}
void logout_everywhere(HttpClient&, std::string_view) {}

}  // namespace orvel::signin
