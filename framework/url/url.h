// A URL parser that follows the WHATWG URL Standard (https://url.spec.whatwg.org/): the basic URL
// parser with an optional base, the serializer, the component getters of the URL API, origins, and
// domain-to-ASCII (UTS #46 via ICU). Pure logic: safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::url {

class Url {
 public:
  // Parses `input` against an optional base. Gives nothing on failure (the Standard's "failure").
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // The getters of the URL API; names and forms as in the Standard.
  const std::string& href() const;       // the serialization
  std::string origin() const;            // serialized origin; "null" for an opaque origin
  std::string protocol() const;          // scheme followed by ":"
  const std::string& scheme() const;     // scheme without ":" (lower case)
  std::string username() const;
  std::string password() const;
  std::string host() const;              // host and ":port" when a port is present
  std::string hostname() const;          // serialized host ("" when there is none)
  std::string port() const;              // "" when the port is null (default ports are null)
  std::string pathname() const;
  std::string search() const;            // "" or "?" followed by the query
  std::string hash() const;              // "" or "#" followed by the fragment

  bool has_host() const;                 // host is not null (an empty host counts as a host)
  std::optional<std::uint16_t> port_number() const;
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  // Implementation-defined representation; see url.cc.
  struct Parts;
  friend struct Parser;
  std::string href_;
  std::string scheme_;
  // Offsets into href_ for the components; filled by the parser.
  std::uint32_t username_end_ = 0, host_start_ = 0, host_end_ = 0, port_start_ = 0,
                path_start_ = 0, query_start_ = 0, fragment_start_ = 0;
  bool has_host_ = false, has_port_ = false, has_query_ = false, has_fragment_ = false;
  std::uint16_t port_ = 0;
};

// The Standard's "domain to ASCII" with beStrict false: UTS #46 processing (non-transitional,
// CheckHyphens off, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, VerifyDnsLength off).
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvel::url
