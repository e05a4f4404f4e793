/*
 * Computes the results of the path and app page commands as plain text work, without looking at
 * the file system. run_path_command picks a branch by command name, reads the arguments and passes
 * them to small functions that split, join and normalize paths; base_directory turns a directory
 * number into a path from the environment and the app's identity. Both command functions return
 * nullopt for a name they do not know, so a caller can tell that from a known command that failed.
 * Environment and working directory are passed in, and only process_env reads the real
 * environment.
 */
#include "framework/ipc/framework_groups.h"

#include <cstdlib>
#include <vector>

#include "framework/ipc/args.h"
#include "framework/ipc/message.h"

namespace orvel::framework::ipc {

namespace {

using nlohmann::json;

// Builds the same text as ArgReader::fail, which is private to the reader. The two must change
// together, or pages see two wordings for one mistake.
Error arg_error(std::string_view command, std::string_view key, const std::string& reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return make_error(std::move(text));
}

// A required list of texts under `key`, with the same error texts as the keyed reader.
Result<std::vector<std::string>> text_list(std::string_view command, const json* args,
                                           std::string_view key) {
  std::string k(key);
  if (args == nullptr) {
    return arg_error(command, key,
                     "command " + std::string(command) + " expected a value for key " + k +
                         " but the IPC call used a bytes payload");
  }
  // A payload that is not an object counts as a missing key, as in ArgReader::lookup. The contains
  // test is needed because operator[] on a const JSON object has undefined behaviour for an absent
  // key.
  if (!args->is_object() || !args->contains(k)) {
    return arg_error(command, key,
                     "command " + std::string(command) + " missing required key " + k);
  }
  const json& value = (*args)[k];
  if (!value.is_array())
    return arg_error(command, key, ::orvel::ipc::invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const json& item : value) {
    // One wrong item fails the whole list: ["a", 1] reports the integer and returns no partial
    // result.
    if (!item.is_string())
      return arg_error(command, key, ::orvel::ipc::invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// A lone slash survives, so "///" becomes "/" and "a//" becomes "a"; an empty path stays empty.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// "/a/b/" gives "b", "/" gives "/" and an empty path gives an empty name.
std::string posix_basename(std::string_view path) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string posix_dirname(std::string_view path) {
  path = strip_trailing_slashes(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // When the last slash is the leading one, one character is kept, so the parent of "/a" is "/"
  // and not empty. The second strip handles repeated slashes: "a//b" is cut to "a/" and then to
  // "a".
  path = strip_trailing_slashes(path.substr(0, slash == 0 ? 1 : slash));
  return std::string(path);
}

Result<std::string> base_directory(int number, const AppIdentity& identity, const EnvLookup& env) {
  // An empty or relative value counts as unset, so XDG_CACHE_HOME=cache falls through to HOME.
  auto absolute_env = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (value && !value->empty() && value->front() == '/') return value;
    return std::nullopt;
  };
  // With XDG_DATA_HOME unset and HOME=/home/u, the data directory is /home/u/.local/share. If
  // neither is absolute the result is empty.
  auto home_based = [&](const char* xdg, const char* fallback) -> std::optional<std::string> {
    if (auto value = absolute_env(xdg)) return value;
    if (auto home = absolute_env("HOME")) return *home + "/" + fallback;
    return std::nullopt;
  };
  std::optional<std::string> dir;
  switch (static_cast<BaseDirectory>(number)) {
    case BaseDirectory::kCache:
      dir = home_based("XDG_CACHE_HOME", ".cache");
      break;
    case BaseDirectory::kConfig:
      dir = home_based("XDG_CONFIG_HOME", ".config");
      break;
    case BaseDirectory::kData:
    case BaseDirectory::kLocalData:
      dir = home_based("XDG_DATA_HOME", ".local/share");
      break;
    case BaseDirectory::kTemp:
      dir = absolute_env("TMPDIR");
      // The only fixed fallback in the switch, so this case cannot end in "unknown path".
      if (!dir) dir = "/tmp";
      break;
    case BaseDirectory::kAppConfig:
      // Assigns and tests in one step: the identifier is appended only when a directory was found,
      // since dereferencing an empty optional is undefined.
      if ((dir = home_based("XDG_CONFIG_HOME", ".config"))) *dir += "/" + identity.identifier;
      break;
    case BaseDirectory::kAppData:
    case BaseDirectory::kAppLocalData:
      if ((dir = home_based("XDG_DATA_HOME", ".local/share"))) *dir += "/" + identity.identifier;
      break;
    case BaseDirectory::kAppCache:
      if ((dir = home_based("XDG_CACHE_HOME", ".cache"))) *dir += "/" + identity.identifier;
      break;
    case BaseDirectory::kAppLog:
      if ((dir = home_based("XDG_DATA_HOME", ".local/share")))
        *dir += "/" + identity.identifier + "/logs";
      break;
    case BaseDirectory::kHome:
      dir = absolute_env("HOME");
      break;
    case BaseDirectory::kRuntime:
      dir = absolute_env("XDG_RUNTIME_DIR");
      break;
    default:
      return make_error("unknown base directory " + std::to_string(number));
  }
  // Reached for a known number whose variables gave no absolute path; an unknown number has
  // already returned its own error.
  if (!dir) return make_error("unknown path");
  return normalize_path(*dir);
}

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copies the text at once, because a later change to the environment may invalidate the
    // pointer from getenv.
    return std::string(value);
  };
}

// Works on the text alone, so symbolic links are not followed. For "/a/./b/../c" it keeps a, skips
// ".", adds b, removes it at ".." and adds c, giving "/a/c". An empty path gives ".".
std::string normalize_path(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The comparison includes size() so that an empty path or a trailing slash yields one last empty
  // part, which is skipped; start then passes the end and the loop stops.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // Repeated slashes and "." name the same directory.
    } else if (part == "..") {
      // A kept ".." must not be removed by the next one: "../.." stays as it is, and "a/../.."
      // becomes "..".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }  // ".." at the root stays at the root.
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

// "/a", "b" and "../c" join to "/a/b/../c" and come out as "/a/c". Empty parts are skipped, and an
// empty list gives ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (part.front() == '/') {
      joined = part;  // an absolute part starts over, as in every path library
    } else {
      if (!joined.empty() && joined.back() != '/') joined.push_back('/');
      joined.append(part);
    }
  }
  return normalize_path(joined);
}

std::optional<Result<json>> run_path_command(std::string_view command, const json* args,
                                             const AppIdentity& identity, const EnvLookup& env,
                                             const std::string& cwd) {
  ::orvel::ipc::ArgReader reader(command, args);
  if (command == "normalize" || command == "dirname" || command == "extname" ||
      command == "is_absolute") {
    auto path = reader.text("path");
    if (!path) return Result<json>(make_error(path.error()));
    if (command == "normalize") return Result<json>(json(normalize_path(*path)));
    if (command == "dirname") return Result<json>(json(posix_dirname(*path)));
    if (command == "is_absolute") return Result<json>(json(!path->empty() && path->front() == '/'));
    std::string name = posix_basename(*path);
    auto dot = name.rfind('.');
    // "notes", ".profile" and "a." all count as having no extension, while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
      return Result<json>(make_error("path does not have an extension"));
    }
    return Result<json>(json(name.substr(dot + 1)));
  }
  if (command == "basename") {
    auto path = reader.text("path");
    if (!path) return Result<json>(make_error(path.error()));
    auto ext = reader.optional_text("ext");
    if (!ext) return Result<json>(make_error(ext.error()));
    std::string name = posix_basename(*path);
    // The suffix is removed only from a longer name, so ".txt" with ext ".txt" stays whole. It is
    // matched as given: "a.txt" gives "a" for ".txt" but "a." for "txt".
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() &&
        name.compare(name.size() - (*ext)->size(), std::string::npos, **ext) == 0) {
      name.resize(name.size() - (*ext)->size());
    }
    return Result<json>(json(name));
  }
  if (command == "join" || command == "resolve") {
    auto parts = text_list(command, args, "paths");
    if (!parts) return Result<json>(make_error(parts.error()));
    // The working directory goes first, so a relative path starts from it and an absolute part
    // discards it: "/w" with "a" gives "/w/a", with "/b" gives "/b".
    if (command == "resolve") parts->insert(parts->begin(), cwd);
    return Result<json>(json(join_paths(*parts)));
  }
  if (command == "resolve_directory") {
    std::optional<int> number;
    if (args != nullptr && args->is_object()) {
      auto it = args->find("directory");
      // The range is checked on the 64-bit value before it is narrowed to int, so a large number
      // cannot turn into a valid one. A value that is present but unusable, null included, gets
      // the type error and not the missing-key text.
      if (it != args->end() && it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
          it->get<std::int64_t>() < 1000) {
        number = static_cast<int>(it->get<std::int64_t>());
      } else if (it != args->end()) {
        return Result<json>(arg_error(command, "directory",
                                      ::orvel::ipc::invalid_type(*it, "a base directory number")));
      }
    }
    if (!number) {
      auto missing = reader.text("directory");  // yields the framework's missing-key text
      return Result<json>(make_error(missing ? "invalid args" : missing.error()));
    }
    auto sub = reader.optional_text("path");
    if (!sub) return Result<json>(make_error(sub.error()));
    auto base = base_directory(*number, identity, env);
    if (!base) return Result<json>(make_error(base.error()));
    if (!*sub || (*sub)->empty()) return Result<json>(json(*base));
    // join_paths would let an absolute part replace the base directory, so it is refused before
    // the join.
    if ((*sub)->front() == '/') return Result<json>(make_error("path must be relative"));
    return Result<json>(json(join_paths({*base, **sub})));
  }
  return std::nullopt;
}

// These six names are the rows marked kAnswered in kAppDefault, so a new command needs both a row
// there and a branch here.
std::optional<Result<json>> run_app_command(std::string_view command, const AppIdentity& identity) {
  if (command == "version") return Result<json>(json(identity.version));
  if (command == "name") return Result<json>(json(identity.product_name));
  if (command == "identifier") return Result<json>(json(identity.identifier));
  if (command == "framework_version") return Result<json>(json(kFrameworkVersion));
  // The running program is not an installed bundle of any packaging format.
  if (command == "bundle_type") return Result<json>(json(nullptr));
  if (command == "supports_multiple_windows") return Result<json>(json(true));
  return std::nullopt;
}

}  // namespace orvel::framework::ipc
