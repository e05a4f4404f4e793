// The per-user sign-in directory that every desktop app of the platform computes alike from its
// environment; the apps meet there without ever talking to each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel::signin {

// The sign-in directory: ORVEL_SIGNIN_DIR when it is set and not empty, taken byte for byte;
// otherwise XDG_RUNTIME_DIR (when set and not empty), else TMPDIR (when set, even empty), else
// "/tmp", joined with signin_dir_name of HOME. Reads the environment at every call, creates and
// checks nothing, never fails. Safe on any thread that does not change the environment meanwhile.
std::filesystem::path signin_dir();

// The 32-bit user hash: the low 32 bits of the 64-bit FNV-1a hash of the bytes of `home`.
std::uint32_t home_hash(std::string_view home);

// "orvel-signin-" and home_hash of `home` as 8 lower-case hexadecimal digits. An unset HOME, or
// one that is not valid UTF-8, counts as the empty text: "orvel-signin-84222325".
std::string signin_dir_name(std::string_view home);

}  // namespace orvel::signin
