// Self-update: the page streams an installer into the update directory (orvel_update_begin, then
// orvel_update_chunk with one base64 piece each, each followed by an "orvel://update-progress"
// event), and orvel_update_install verifies and starts it, then ends the shell 900 ms later.
//
// The update directory is "orvel-update" in the temporary directory ($TMPDIR, or /tmp), which
// other users share. So that the installer that was verified is the one that is started, the
// directory is made with mode 0700 and refused when it is a symbolic link, belongs to another
// user or can be written by others, and installer files are opened without following links.
//
// All bodies run on the main thread (synchronous commands); they open and close the download
// file themselves, so no descriptor stays open between commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/gtk/app.h"
#include "src/main/core/update_rules.h"
#include "src/main/update_slot.h"

namespace orvel::shell {

inline constexpr int INSTALLER_EXIT_DELAY_MS = 900;

// The update directory: $TMPDIR (when set and not empty, else /tmp) joined with UPDATE_DIR_NAME.
std::string update_directory();

// Names the download, creates (or empties) its file and puts it in the slot. Answers the file's
// path. `signature` is kept for orvel_update_install.
Result<nlohmann::json> orvel_update_begin(UpdateSlot& slot, const std::string& filename,
                                          std::optional<std::uint64_t> total,
                                          std::optional<std::string> signature);

// Decodes one chunk, appends it, emits the progress event and answers the bytes received so far.
// A failed write leaves the file as it was before the chunk.
Result<nlohmann::json> orvel_update_chunk(framework::App& app, UpdateSlot& slot,
                                          std::string_view data);

// Emits "orvel://update-progress" with the members "received", "total", "percent" in this order.
Result<void> emit_update_progress(framework::App& app, const UpdateProgress& progress);

// Checks that the download is complete and authentic, starts it as its kind says, and starts the
// exit thread. Answers the installer's path. `public_key` is the build's update key (base64).
Result<nlohmann::json> orvel_update_install(const std::shared_ptr<framework::App>& app,
                                            UpdateSlot& slot, std::string_view public_key);

// The body of the exit thread: sleeps INSTALLER_EXIT_DELAY_MS, then asks the event loop to end
// with exit code 0; when the loop is already gone, ends the process with code 0 itself.
void exit_after_installer(std::shared_ptr<framework::App> app);

}  // namespace orvel::shell
