// The four sign-in calls to the platform over HTTPS, and the pure pieces they are made of (request
// bodies, the header-value check, reply mapping), which tests call without a network. Every call
// blocks its thread until it has a result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "shared-signin/src/net/http_client.h"

namespace orvel::signin {

enum class NetError {
  // The platform answered 401 or 403.
  Rejected,
  // No usable answer: not formed or not sent, connection or TLS failure, a time-out before the
  // headers, or a status outside 200 to 299 other than 401 and 403.
  Unavailable,
  // A 2xx status whose body was not read in time, is not JSON, or lacks a required field.
  BadReply,
};

// A value or a NetError.
template <class T>
using NetResult = Expected<T, NetError>;

struct TokenPair {
  std::string token;
  std::string refresh_token;
};

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

inline constexpr std::size_t kMinTicketLength = 16;

// "/api/auth/refresh": a new access token and the rotated refresh token.
NetResult<TokenPair> refresh_session(HttpClient& client, std::string_view refresh_token);
// "/api/sso/ticket", authorised by the access token: a ticket of at least 16 bytes.
NetResult<std::string> mint_ticket(HttpClient& client, std::string_view access_token);
// "/api/sso/client-session": the session that the ticket opens.
NetResult<ClientSession> open_client_session(HttpClient& client, std::string_view ticket);
// "/api/auth/logout" for every device. Its outcome is not reported; it returns once the reply's
// headers have arrived or the request has failed or timed out.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

// 401/403: Rejected; other non-2xx: Unavailable; both without reading the body. A 2xx body that
// cannot be read in time or is not JSON: BadReply. The reply is released in every case.
NetResult<nlohmann::json> read_json_reply(HttpReply reply);

// The pure core of read_json_reply: read_body is called only for a 2xx status and gives nullopt
// when the body could not be read completely in time.
NetResult<nlohmann::json> json_reply_from(
    long status, const std::function<std::optional<std::string>()>& read_body);

// Request bodies: compact JSON, keys in ascending byte order. nullopt when a text is not valid
// UTF-8 and so cannot be written as JSON; the request is then not formed.
std::optional<std::string> refresh_body(std::string_view refresh_token);
std::string ticket_body();
std::optional<std::string> client_session_body(std::string_view ticket);
std::optional<std::string> logout_body(std::string_view refresh_token);

// True when the text can stand in a header value: no control character other than TAB, no DEL.
bool is_header_value_safe(std::string_view value);

// Field extraction from a parsed 2xx reply; BadReply for a missing field, a wrong type, a short
// ticket or an empty user id.
NetResult<TokenPair> token_pair_from(const nlohmann::json& reply);
NetResult<std::string> ticket_from(const nlohmann::json& reply);
NetResult<ClientSession> client_session_from(const nlohmann::json& reply);

}  // namespace orvel::signin
