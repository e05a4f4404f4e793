// The transfer runs on a curl multi handle that this file drives itself, because the client needs
// two deadlines that libcurl does not offer as one option: one from the start of a request to the
// end of the reply's headers, and one for the body counted from the start of the body read. The
// connect time-out is libcurl's own. post() drives the transfer until the header callback has seen
// the blank line that ends a final (non-1xx) header block; read_body() drives it on to the end.
// Body bytes that arrive together with the headers are kept for read_body().

#include "shared-signin/src/net/http_client.h"

#include <curl/curl.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "shared-signin/src/net/platform_calls.h"

namespace orvel::signin {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global set-up is not safe to race with other threads before 7.84, so it runs once.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Overwrites a buffer that held a credential before its memory is given back.
void wipe(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe_and_free(curl_slist* list) {
  for (curl_slist* item = list; item != nullptr; item = item->next) {
    if (item->data != nullptr) explicit_bzero(item->data, strlen(item->data));
  }
  curl_slist_free_all(list);
}

}  // namespace

struct HttpClient::Impl {
  HttpClientSettings settings;
  // Holds the connection cache shared by the client's successive requests.
  CURLM* multi = nullptr;
  // Carries the client-wide options; every request starts from a copy of it.
  CURL* prototype = nullptr;

  ~Impl() {
    if (prototype != nullptr) curl_easy_cleanup(prototype);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

struct HttpReply::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string request_body;
  std::string body;
  std::chrono::milliseconds body_timeout{0};
  bool headers_done = false;
  bool finished = false;
  CURLcode result = CURLE_OK;

  ~Transfer() {
    if (easy != nullptr) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    wipe_and_free(headers);
    // The request body carries a refresh token or a ticket.
    wipe(request_body);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* self = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
      // An interim 1xx block is followed by the real one.
      if (status >= 200) self->headers_done = true;
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* self = static_cast<Transfer*>(user);
    const size_t length = size * count;
    try {
      self->body.append(data, length);
    } catch (...) {
      return 0;  // Makes libcurl fail the transfer instead of losing bytes.
    }
    return length;
  }

  // Drives the transfer until `done()` holds, the transfer ends or the deadline passes. True when
  // `done()` holds at the end.
  template <class Done>
  bool drive(Clock::time_point deadline, Done done) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) return done();
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          finished = true;
          result = message->data.result;
        }
      }
      if (done() || finished) return done();
      const auto now = Clock::now();
      if (now >= deadline) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      const int wait_ms = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 1000));
      if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) return done();
    }
  }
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

std::optional<std::string> HttpReply::read_body() {
  if (!transfer_) return std::nullopt;
  std::unique_ptr<Transfer> transfer = std::move(transfer_);
  const auto deadline = Clock::now() + transfer->body_timeout;
  Transfer* t = transfer.get();
  const bool complete = t->drive(deadline, [t] { return t->finished; });
  if (!complete || t->result != CURLE_OK) return std::nullopt;
  return std::move(t->body);
}

HttpClient::HttpClient() = default;
HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::optional<HttpClient> HttpClient::build(const HttpClientSettings& settings) {
  if (!curl_ready()) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->multi = curl_multi_init();
  impl->prototype = curl_easy_init();
  if (impl->multi == nullptr || impl->prototype == nullptr) return std::nullopt;

  CURL* easy = impl->prototype;
  bool ok = true;
  // Other threads of the process may run while a request waits; libcurl must not use signals.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(settings.connect_timeout.count())) == CURLE_OK;
  if (!settings.user_agent.empty()) {
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK;
  }
  // libcurl's threaded resolver cannot be stopped: at a time-out the transfer would wait for the
  // lookup thread to end, which takes the system resolver's own time (10 s for one silent name
  // server, about 30 s for three) and breaks the connect bound. With a quick exit the thread is
  // left to finish and free itself in the background.
  ok = ok && curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
  // A proxy's answer to CONNECT must not be taken for the platform's reply headers.
  ok = ok && curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  if (!ok) return std::nullopt;
  return HttpClient(std::move(impl));
}

const HttpClientSettings& HttpClient::settings() const {
  static const HttpClientSettings unusable;
  return impl_ ? impl_->settings : unusable;
}

std::optional<HttpReply> HttpClient::post(const HttpRequest& request) {
  if (!impl_) return std::nullopt;
  if (request.bearer_token && !is_header_value_safe(*request.bearer_token)) return std::nullopt;
  const auto deadline = Clock::now() + impl_->settings.header_timeout;

  using Transfer = HttpReply::Transfer;
  auto transfer = std::make_unique<Transfer>();
  Transfer* t = transfer.get();
  t->multi = impl_->multi;
  t->body_timeout = impl_->settings.body_timeout;
  t->request_body = request.json_body;
  t->easy = curl_easy_duphandle(impl_->prototype);
  if (t->easy == nullptr) return std::nullopt;

  bool ok = true;
  for (const char* line : {"Content-Type: application/json",
                           // A large body must not wait for a "100 Continue" that may never come.
                           "Expect:"}) {
    curl_slist* grown = curl_slist_append(t->headers, line);
    ok = ok && grown != nullptr;
    if (grown != nullptr) t->headers = grown;
  }
  if (request.bearer_token) {
    std::string line = "Authorization: Bearer ";
    line.append(*request.bearer_token);
    curl_slist* grown = curl_slist_append(t->headers, line.c_str());
    wipe(line);
    ok = ok && grown != nullptr;
    if (grown != nullptr) t->headers = grown;
  }
  CURL* easy = t->easy;
  ok = ok && curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->request_body.data()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(t->request_body.size())) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, t) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, t) == CURLE_OK;
  if (!ok) return std::nullopt;
  if (curl_multi_add_handle(t->multi, easy) != CURLM_OK) {
    // Not added: the transfer's destructor must not remove it.
    curl_easy_cleanup(easy);
    t->easy = nullptr;
    return std::nullopt;
  }

  if (!t->drive(deadline, [t] { return t->headers_done; })) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return HttpReply(std::move(transfer), status);
}

HttpClient signin_http_client() {
  if (auto client = HttpClient::build(signin_client_settings())) return std::move(*client);
  if (auto client = HttpClient::build(fallback_client_settings())) return std::move(*client);
  return HttpClient();
}

}  // namespace orvel::signin
