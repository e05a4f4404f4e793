#include "shared-signin/src/net/platform_calls.h"

#include <orvel/settings.h>

#include "shared-signin/src/json_text.h"

namespace orvel::signin {
namespace {

using nlohmann::json;

constexpr std::string_view kRefreshPath = "/api/auth/refresh";
constexpr std::string_view kTicketPath = "/api/sso/ticket";
constexpr std::string_view kClientSessionPath = "/api/sso/client-session";
constexpr std::string_view kLogoutPath = "/api/auth/logout";

std::string endpoint(std::string_view path) {
  std::string url = settings::kPlatformOrigin;
  url.append(path);
  return url;
}

// nlohmann's objects keep their keys in a std::map, so dump() writes them in ascending byte order,
// and without an indent it writes no white space. Text that is not valid UTF-8 cannot be written.
std::optional<std::string> compact(const json& value) {
  try {
    return value.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

const std::string* string_field(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

// Sends one request and reads its JSON reply. Unavailable when the body cannot be formed or the
// request does not get its headers back.
NetResult<json> exchange(HttpClient& client, std::string_view path,
                         const std::optional<std::string>& body,
                         std::optional<std::string_view> bearer = std::nullopt) {
  if (!body) return NetError::Unavailable;
  auto reply = client.post({endpoint(path), *body, bearer});
  if (!reply) return NetError::Unavailable;
  return read_json_reply(std::move(*reply));
}

}  // namespace

std::optional<std::string> refresh_body(std::string_view refresh_token) {
  return compact({{"refreshToken", std::string(refresh_token)}});
}

std::string ticket_body() { return json{{"panel", "yolu-desktop"}}.dump(); }

std::optional<std::string> client_session_body(std::string_view ticket) {
  return compact({{"ticket", std::string(ticket)}});
}

std::optional<std::string> logout_body(std::string_view refresh_token) {
  return compact({{"everywhere", true}, {"refreshToken", std::string(refresh_token)}});
}

bool is_header_value_safe(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

NetResult<json> json_reply_from(long status,
                                const std::function<std::optional<std::string>()>& read_body) {
  if (status == 401 || status == 403) return NetError::Rejected;
  if (status < 200 || status > 299) return NetError::Unavailable;
  const std::optional<std::string> body = read_body();
  // The whole body must be one JSON value with nothing but JSON white space around it.
  if (!body || !json_library_reads_as_written(*body)) return NetError::BadReply;
  json value = json::parse(*body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return NetError::BadReply;
  return value;
}

NetResult<json> read_json_reply(HttpReply reply) {
  return json_reply_from(reply.status(), [&reply] { return reply.read_body(); });
}

NetResult<TokenPair> token_pair_from(const json& reply) {
  const std::string* token = string_field(reply, "token");
  const std::string* refresh_token = string_field(reply, "refreshToken");
  if (token == nullptr || refresh_token == nullptr) return NetError::BadReply;
  return TokenPair{*token, *refresh_token};
}

NetResult<std::string> ticket_from(const json& reply) {
  const std::string* ticket = string_field(reply, "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketLength) return NetError::BadReply;
  return *ticket;
}

NetResult<ClientSession> client_session_from(const json& reply) {
  const json* user = nullptr;
  if (reply.is_object()) {
    const auto found = reply.find("user");
    if (found != reply.end()) user = &*found;
  }
  const std::string* user_id = user != nullptr ? string_field(*user, "id") : nullptr;
  const std::string* token = string_field(reply, "token");
  const std::string* refresh_token = string_field(reply, "refreshToken");
  if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
    return NetError::BadReply;
  }
  return ClientSession{*user_id, *token, *refresh_token};
}

NetResult<TokenPair> refresh_session(HttpClient& client, std::string_view refresh_token) {
  auto reply = exchange(client, kRefreshPath, refresh_body(refresh_token));
  if (!reply) return reply.error();
  return token_pair_from(reply.value());
}

NetResult<std::string> mint_ticket(HttpClient& client, std::string_view access_token) {
  // A token that cannot stand in a header value is not sent at all.
  if (!is_header_value_safe(access_token)) return NetError::Unavailable;
  auto reply = exchange(client, kTicketPath, ticket_body(), access_token);
  if (!reply) return reply.error();
  return ticket_from(reply.value());
}

NetResult<ClientSession> open_client_session(HttpClient& client, std::string_view ticket) {
  auto reply = exchange(client, kClientSessionPath, client_session_body(ticket));
  if (!reply) return reply.error();
  return client_session_from(reply.value());
}

void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
  const std::optional<std::string> body = logout_body(refresh_token);
  if (!body) return;
  // The reply, if any, is dropped unread: the outcome of a logout changes nothing for the caller.
  (void)client.post({endpoint(kLogoutPath), *body, std::nullopt});
}

}  // namespace orvel::signin
