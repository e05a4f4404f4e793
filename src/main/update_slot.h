// The state shared by the update commands: the download in progress, if any. Registered empty by
// the setup hook; touched only by synchronous commands on the main thread, under its mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orvel::shell {

// One installer download, from orvel_update_begin until the next one replaces it.
struct UpdateDownload {
  std::string path;                      // the update directory joined with the sanitised name
  std::uint64_t total = 0;               // the size the page announced; 0 when it gave none
  std::uint64_t received = 0;            // decoded bytes appended since the download began
  std::optional<std::string> signature;  // the page's detached signature, base64, as given
};

// A std::mutex is never left poisoned: a holder that throws releases it on the way out, and the
// update bodies change the download only after every step that can fail. So "state poisoned" is
// never the answer of an update command.
struct UpdateSlot {
  std::mutex mutex;
  std::optional<UpdateDownload> download;
};

}  // namespace orvel::shell
