// The custom URI scheme that serves the shell's own content (the embedded assets). Pages under it
// are the "Local" callers of the access list, so the IPC carrier recognises them by this origin.
#pragma once

#include <string>
#include <string_view>

namespace orvel::framework {

inline constexpr char kAppScheme[] = "shell";
inline constexpr char kAppHost[] = "localhost";
// The origin of every page of the shell's own content, as WebKit reports it.
inline constexpr char kAppOrigin[] = "shell://localhost";

// The address of a page of the shell's own content: "index.html" and "/index.html" both give
// "shell://localhost/index.html".
inline std::string app_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string url(kAppOrigin);
  url += '/';
  url += path;
  return url;
}

}  // namespace orvel::framework
