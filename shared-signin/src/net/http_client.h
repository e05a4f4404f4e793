// The blocking HTTPS client of shared sign-in, on libcurl with OpenSSL and the system's certificate
// store. A client is owned by one sign-in operation, used by one thread at a time and dropped with
// the operation; calls made one after the other on the same client may reuse its connection.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::signin {

// How a client is configured. A zero connect time-out leaves connecting bounded by the header
// time-out alone; an empty user agent sends no User-Agent header.
struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{0};
  // From the start of a request to the end of the reply's status line and headers.
  std::chrono::milliseconds header_timeout{0};
  // From the start of the body read to the body's last byte.
  std::chrono::milliseconds body_timeout{0};
  std::string user_agent;
};

// The configured client: 4 s to connect, 8 s to the headers, 8 s more for the body, User-Agent
// "OrvelDesktop-Signin/0.1.0".
HttpClientSettings signin_client_settings();
// The client used when the configured one cannot be built: no connect time-out, 30 s and 30 s,
// no User-Agent.
HttpClientSettings fallback_client_settings();

// One POST with a JSON body. The bearer token, when present, goes into an Authorization header
// that is never logged; the caller has already checked that it can form a header value.
struct HttpRequest {
  std::string url;
  std::string json_body;
  std::optional<std::string_view> bearer_token;
};

class HttpClient;

// A reply whose status line and headers have arrived and whose body has not been read yet.
// Dropping it abandons the transfer. It borrows its client and must not outlive it; the client
// serves one reply at a time.
class HttpReply {
 public:
  HttpReply(HttpReply&& other) noexcept;
  HttpReply& operator=(HttpReply&& other) noexcept;
  HttpReply(const HttpReply&) = delete;
  HttpReply& operator=(const HttpReply&) = delete;
  ~HttpReply();

  long status() const { return status_; }

  // Reads the rest of the body within the client's body time-out, counted from this call.
  // nullopt on a transfer error or when the deadline passes. Call it at most once.
  [[nodiscard]] std::optional<std::string> read_body();

 private:
  friend class HttpClient;
  struct Transfer;
  HttpReply(std::unique_ptr<Transfer> transfer, long status);

  std::unique_ptr<Transfer> transfer_;
  long status_ = 0;
};

class HttpClient {
 public:
  // A client that cannot send anything: every request fails as not sent.
  HttpClient();
  HttpClient(HttpClient&& other) noexcept;
  HttpClient& operator=(HttpClient&& other) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Builds a client with these settings; nullopt when libcurl cannot make or configure one.
  static std::optional<HttpClient> build(const HttpClientSettings& settings);

  // True when the client can send requests.
  bool usable() const { return impl_ != nullptr; }
  const HttpClientSettings& settings() const;

  // Sends the request and blocks until the reply's status line and headers have arrived.
  // nullopt when the request could not be formed or sent, the connection or TLS failed, or a
  // time-out expired first.
  [[nodiscard]] std::optional<HttpReply> post(const HttpRequest& request);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

// The sign-in client: the configured one, or the fall-back client when building it fails. When
// not even the fall-back can be built, the returned client is unusable and every call fails as
// not sent.
HttpClient signin_http_client();

}  // namespace orvel::signin
