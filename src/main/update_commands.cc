#include "src/main/update_commands.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_fd.h"
#include "framework/gtk/main_loop.h"
#include "framework/url/encoding.h"
#include "src/main/child_process.h"
#include "src/main/core/installer_signature.h"

namespace orvel::shell {
namespace {

constexpr char kNoDownloadText[] = "no download in progress";
constexpr char kIncompleteText[] = "incomplete download";
constexpr char kSizeMismatchText[] = "size mismatch";
constexpr char kShortWriteText[] = "failed to write whole buffer";

Error os_error(int error_number) { return Error{os_error_text(error_number)}; }

std::string temp_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
}

// Refuses a directory that anyone but this user could change: one that is a symbolic link (the
// check looks at the entry itself), belongs to another user or is writable by group or others.
Result<void> check_private_directory(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return make_error("update directory is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
  if (info.st_uid != geteuid()) return make_error("update directory belongs to another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return make_error("update directory is writable by other users");
  }
  return {};
}

// Makes the update directory (its missing parents as the temporary directory would be made,
// the directory itself private to this user) and opens it without following a link.
Result<int> open_update_directory(const std::string& dir) {
  std::string parent = dir.substr(0, dir.rfind('/'));
  if (!parent.empty() && g_mkdir_with_parents(parent.c_str(), 0777) != 0) return os_error(errno);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  struct stat entry {};
  if (::lstat(dir.c_str(), &entry) != 0) return os_error(errno);
  Result<void> private_dir = check_private_directory(entry);
  if (!private_dir) return Error{private_dir.error()};
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  // The entry may have been swapped between lstat and open: the open directory decides.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_ino != entry.st_ino || opened.st_dev != entry.st_dev) {
    ::close(fd);
    return make_error("update directory changed while it was opened");
  }
  return fd;
}

// The directory that holds `path` is still private to this user.
Result<void> check_directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  struct stat entry {};
  if (::lstat(dir.c_str(), &entry) != 0) return os_error(errno);
  return check_private_directory(entry);
}

// Appends all of `bytes` to the file at `path`, open in `file`, and closes it: close may be the
// first to report a write that failed (a full disk on some file systems). On a failure the file is
// cut back to the length it had before, so a failed chunk leaves no part of itself behind.
Result<void> append_all(ScopedFd& file, const std::string& path,
                        const std::vector<std::uint8_t>& bytes) {
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return os_error(errno);
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t wrote = ::write(file.get(), at, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      Error failure = wrote < 0 ? os_error(errno) : Error{kShortWriteText};
      (void)::ftruncate(file.get(), before.st_size);
      return failure;
    }
    at += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  if (file.close() != 0) {
    Error failure = os_error(errno);
    // The descriptor is gone whatever close answered: the cut goes through a new one.
    ScopedFd again(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (again) (void)::ftruncate(again.get(), before.st_size);
    return failure;
  }
  return {};
}

}  // namespace

std::string update_directory() { return temp_directory() + "/" + UPDATE_DIR_NAME; }

Result<nlohmann::json> orvel_update_begin(UpdateSlot& slot, const std::string& filename,
                                          std::optional<std::uint64_t> total,
                                          std::optional<std::string> signature) {
  // 1-2. The name decides before anything on disk is touched.
  std::optional<std::string> name = sanitize_installer_name(filename);
  if (!name) return make_error("bad installer name");
  if (!installer_kind_of(*name)) return make_error("unsupported installer kind");

  // 3. The private update directory.
  const std::string dir = update_directory();
  Result<int> dir_fd = open_update_directory(dir);
  if (!dir_fd) return Error{dir_fd.error()};
  ScopedFd directory(*dir_fd);

  // 4. The download file, new or emptied; never a link planted in its place.
  ScopedFd file(::openat(directory.get(), name->c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return os_error(errno);

  // 5-7. The new download replaces any earlier one.
  std::string path = dir + "/" + *name;
  std::lock_guard lock(slot.mutex);
  slot.download = UpdateDownload{path, total.value_or(0), 0, std::move(signature)};
  return nlohmann::json(url::internal::to_well_formed_utf8(path));
}

Result<void> emit_update_progress(framework::App& app, const UpdateProgress& progress) {
  return app.emit_json_text(UPDATE_PROGRESS_EVENT, progress_payload_json(progress));
}

Result<nlohmann::json> orvel_update_chunk(framework::App& app, UpdateSlot& slot,
                                          std::string_view data) {
  // 1. Bad data is told even when no download is in progress.
  std::vector<std::uint8_t> bytes;
  if (!decode_base64_chunk(data, bytes)) return make_error("bad base64");

  UpdateProgress progress;
  {
    // 2-5. Open, append, count and close under the lock; `received` moves only on success.
    std::lock_guard lock(slot.mutex);
    if (!slot.download) return make_error(kNoDownloadText);
    ScopedFd file(
        ::open(slot.download->path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return os_error(errno);
    Result<void> appended = append_all(file, slot.download->path, bytes);
    if (!appended) return Error{appended.error()};
    slot.download->received += bytes.size();
    progress.received = slot.download->received;
    progress.total = slot.download->total;
  }

  // 6-8. The event leaves without the lock held; whether it could be sent changes nothing.
  progress.percent = progress_percent(progress.received, progress.total);
  (void)emit_update_progress(app, progress);
  return nlohmann::json(progress.received);
}

Result<nlohmann::json> orvel_update_install(const std::shared_ptr<framework::App>& app,
                                            UpdateSlot& slot, std::string_view public_key) {
  // 1-2. The download's values, copied out under the lock.
  UpdateDownload download;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.download) return make_error(kNoDownloadText);
    download = *slot.download;
  }

  // 3. The file as it is now, opened once: its size is checked, it is hashed and, for an
  // AppImage, made executable through this one descriptor.
  ScopedFd file(::open(download.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != download.received) {
    return make_error(kIncompleteText);
  }

  // 4. The announced size, when there was one.
  if (download.total != 0 && download.total != download.received) {
    return make_error(kSizeMismatchText);
  }

  // 5. Authenticity. Nothing is started for a file that fails it.
  if (public_key.empty()) return make_error(kNoUpdateKeyText);
  if (!download.signature) return make_error(kSignatureMissingText);
  Result<void> private_dir = check_directory_of(download.path);
  if (!private_dir) return Error{private_dir.error()};
  Result<void> authentic = verify_installer_signature(file.get(), public_key, *download.signature);
  if (!authentic) return Error{authentic.error()};

  // 6-8. Start it as its kind says.
  std::vector<std::string> argv;
  bool search_path = false;
  switch (launch_way_of(download.path)) {
    case LaunchWay::RunWithUpdateFlags:
      argv = {download.path, "/S", "/UPDATE", "/R"};
      break;
    case LaunchWay::MakeExecutableAndRun:
      (void)::fchmod(file.get(), 0755);  // a failure here still lets the start be tried
      argv = {download.path};
      break;
    case LaunchWay::XdgOpen:
      argv = {"xdg-open", download.path};
      search_path = true;
      break;
  }
  // The installer needs nothing of the shell's: the descriptor is closed before the start.
  file.reset();
  ChildOptions options;
  options.lookup = search_path ? ChildLookup::SearchPath : ChildLookup::ExactPath;
  options.output = ChildOutput::Discard;
  Expected<pid_t, SpawnFailure> started = start_detached(argv, options);
  if (!started) {
    return make_error("Failed to start installer: " + os_error_text(started.error().error_number));
  }

  // 9. The exit thread. Without it the installer runs beside a shell that never ends, which is
  // worse than ending now.
  try {
    std::thread(exit_after_installer, app).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::fflush(nullptr);
    std::abort();
  }

  // 10.
  return nlohmann::json(url::internal::to_well_formed_utf8(download.path));
}

void exit_after_installer(std::shared_ptr<framework::App> app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(INSTALLER_EXIT_DELAY_MS));
  if (!framework::main_loop::closed()) {
    app->exit(0);
    return;
  }
  // The loop is gone, so no one will end the process: do it here, without running destructors
  // under the engine's threads.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace orvel::shell
