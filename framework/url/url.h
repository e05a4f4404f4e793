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
  const std::string& href() const;    // the serialization
  std::string origin() const;         // serialized origin; "null" for an opaque origin
  std::string protocol() const;       // scheme followed by ":"
  const std::string& scheme() const;  // scheme without ":" (lower case)
  std::string username() const;
  std::string password() const;
  std::string host() const;      // host and ":port" when a port is present
  std::string hostname() const;  // serialized host ("" when there is none)
  std::string port() const;      // "" when the port is null (default ports are null)
  std::string pathname() const;
  std::string search() const;  // "" or "?" followed by the query
  std::string hash() const;    // "" or "#" followed by the fragment

  bool has_host() const;  // host is not null (an empty host counts as a host)
  std::optional<std::uint16_t> port_number() const;
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  // The parsed URL is kept as its serialization plus the offsets of the components inside it, so
  // that getters are substring copies and reading a component allocates nothing but its copy.
  // See url.cc for the layout.
  friend struct Parser;
  std::string href_;
  std::string scheme_;
  std::uint32_t username_start_ = 0, username_end_ = 0, password_start_ = 0, password_end_ = 0,
                host_start_ = 0, host_end_ = 0, path_start_ = 0, path_end_ = 0, query_end_ = 0;
  bool has_host_ = false, has_port_ = false, has_query_ = false, has_fragment_ = false,
       has_opaque_path_ = false;
  std::uint16_t port_ = 0;
};

// The Standard's "domain to ASCII" with beStrict false: UTS #46 processing (non-transitional,
// CheckHyphens off, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, VerifyDnsLength off).
// An all-ASCII domain is only lower-cased, as the Standard's host parser does. A result holding a
// forbidden domain code point, or an empty result, is a failure too, so that what comes back is
// always usable as a domain host. Invalid UTF-8 in `domain` counts as U+FFFD (and so fails).
// Whether the domain "ends in a number" (an IPv4 address) is left to the host parser.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvel::url
