// The state shared by the update commands: the download in progress, if any. Registered empty by
// the setup hook; touched only by synchronous commands on the main thread, under its mutex.
#pragma once

#include <mutex>
#include <optional>

namespace orvel::shell {

// One installer download; its fields arrive with the update commands.
struct UpdateDownload {};

struct UpdateSlot {
  std::mutex mutex;
  std::optional<UpdateDownload> download;
};

}  // namespace orvel::shell
