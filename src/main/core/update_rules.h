// The pure rules of self-update: installer file names and kinds, the decoding of the page's
// base64 chunks, the progress figures and their event payload, and the text of a system error.
// No file system work happens here; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::shell {

inline constexpr char UPDATE_DIR_NAME[] = "orvel-update";
inline constexpr std::size_t INSTALLER_NAME_MAX = 128;
inline constexpr char UPDATE_PROGRESS_EVENT[] = "orvel://update-progress";

// The kinds of installer a download may be, by the ASCII-lower-cased end of its file name.
enum class InstallerKind { Exe, Msi, AppImage, Deb };

// The name under which a download is stored: the part after the last '/' or '\', with every
// byte but ASCII letters, digits, '-', '.' and '_' dropped, then every leading and trailing '.'
// removed. Nothing when that leaves an empty name or one longer than INSTALLER_NAME_MAX bytes.
// The result can never name another directory: it holds no separator and is never "." or "..".
std::optional<std::string> sanitize_installer_name(std::string_view filename);

// The kind told by the name's ending (".exe", ".msi", ".appimage", ".deb", tried in that order,
// ASCII case ignored); nothing for any other name.
std::optional<InstallerKind> installer_kind_of(std::string_view name);

// How a downloaded installer is started, decided from its file name (the last path component,
// ASCII-lower-cased): ".exe" and ".msi" run with "/S", "/UPDATE", "/R"; ".appimage" is made
// executable and run bare; everything else is handed to "xdg-open".
enum class LaunchWay { RunWithUpdateFlags, MakeExecutableAndRun, XdgOpen };
LaunchWay launch_way_of(std::string_view path);

// Decodes one chunk of standard base64 (RFC 4648 alphabet) by the update's rules: TAB, LF, CR and
// space are skipped wherever they stand; the first '=' ends the data and everything after it is
// ignored; padding is never required; bits left over at the end are dropped; any other byte fails
// the whole chunk. Appends the bytes to `out` (which keeps what it held before) and gives false,
// with `out` as it was, on a bad chunk. Reserves at most three quarters of the text plus three.
bool decode_base64_chunk(std::string_view text, std::vector<std::uint8_t>& out);

// The figures of one progress event.
struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // 0: the page gave no size
  std::int32_t percent = -1;
};

// -1 when `total` is 0; otherwise received / total * 100 in double precision, rounded to the
// nearest integer with halves away from zero, and at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// The event payload as compact JSON with the members "received", "total" and "percent" in this
// order, for example {"received":4096,"total":10000,"percent":41}.
std::string progress_payload_json(const UpdateProgress& progress);

// A system error as pages see it: the C library's description, then " (os error N)".
std::string os_error_text(int error_number);

}  // namespace orvel::shell
