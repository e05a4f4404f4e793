#include "shared-signin/src/net/http_client.h"

namespace orvel::signin {

struct HttpReply::Transfer {};
struct HttpClient::Impl {
  HttpClientSettings settings;
};

HttpClientSettings signin_client_settings() {
  return {std::chrono::seconds(4), std::chrono::seconds(8), std::chrono::seconds(8),
          "OrvelDesktop-Signin/0.1.0"};
}
HttpClientSettings fallback_client_settings() {
  return {std::chrono::milliseconds(0), std::chrono::seconds(30), std::chrono::seconds(30), ""};
}

HttpReply::HttpReply(std::unique_ptr<Transfer> transfer, long status)
    : transfer_(std::move(transfer)), status_(status) {}
HttpReply::HttpReply(HttpReply&&) noexcept = default;
HttpReply& HttpReply::operator=(HttpReply&&) noexcept = default;
HttpReply::~HttpReply() = default;
std::optional<std::string> HttpReply::read_body() { return std::nullopt; }

HttpClient::HttpClient() = default;
HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::optional<HttpClient> HttpClient::build(const HttpClientSettings& settings) {
  return HttpClient(std::make_unique<Impl>(Impl{settings}));
}
const HttpClientSettings& HttpClient::settings() const {
  static const HttpClientSettings none;
  return impl_ ? impl_->settings : none;
}
std::optional<HttpReply> HttpClient::post(const HttpRequest&) { return std::nullopt; }

HttpClient signin_http_client() {
  if (auto client = HttpClient::build(signin_client_settings())) return std::move(*client);
  return HttpClient();
}

}  // namespace orvel::signin
