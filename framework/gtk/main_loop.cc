#include "framework/gtk/main_loop.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvel::framework {

namespace {

std::atomic<std::thread::id> g_main_thread{};

struct Posted {
  std::function<void()> fn;
  guint source_id = 0;
};

// Posted closures that have not been destroyed yet, by address, with their source ids. Kept so
// that close() can discard what the stopped loop will never run.
struct PendingPosts {
  std::mutex mutex;
  bool closed = false;
  std::unordered_map<Posted*, guint> sources;
  std::uint64_t next_watch = 1;
  std::map<std::uint64_t, std::function<void()>> close_watches;
};

PendingPosts& pending() {
  // Never destroyed: worker threads may still post while the process exits.
  static auto* posts = new PendingPosts();
  return *posts;
}

gboolean run_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  try {
    posted->fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "main loop: a posted task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "main loop: a posted task failed\n");
  }
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) noexcept {
  auto* posted = static_cast<Posted*>(data);
  {
    std::lock_guard lock(pending().mutex);
    pending().sources.erase(posted);
  }
  delete posted;
}

}  // namespace

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

namespace main_loop {

void set_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool post(std::function<void()> fn) {
  auto* posted = new Posted{std::move(fn)};
  std::lock_guard lock(pending().mutex);
  if (pending().closed) {
    delete posted;
    return false;
  }
  // The lock is held across g_idle_add_full, so the source cannot run and erase its entry before
  // the entry exists: destroy_posted takes the same lock.
  posted->source_id = g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, posted, destroy_posted);
  pending().sources.emplace(posted, posted->source_id);
  return true;
}

bool closed() {
  std::lock_guard lock(pending().mutex);
  return pending().closed;
}

std::uint64_t watch_close(std::function<void()> on_close) {
  std::lock_guard lock(pending().mutex);
  if (pending().closed) return 0;
  std::uint64_t id = pending().next_watch++;
  pending().close_watches.emplace(id, std::move(on_close));
  return id;
}

void unwatch_close(std::uint64_t id) {
  std::function<void()> removed;
  std::lock_guard lock(pending().mutex);
  auto it = pending().close_watches.find(id);
  if (it == pending().close_watches.end()) return;
  // Destroyed after the lock is released: the closure may own things whose end takes it again.
  removed = std::move(it->second);
  pending().close_watches.erase(it);
}

void report_receiver_failure() noexcept {
  std::fprintf(stderr, "main loop: the receiver of an operation's answer failed\n");
}

void close() {
  std::vector<guint> ids;
  std::map<std::uint64_t, std::function<void()>> watches;
  {
    std::lock_guard lock(pending().mutex);
    pending().closed = true;
    for (const auto& [posted, id] : pending().sources) ids.push_back(id);
    watches.swap(pending().close_watches);
  }
  // The watches first: an operation whose start is still queued then answers "the loop has
  // ended" rather than "no answer" when its closure is discarded below.
  for (auto& [id, on_close] : watches) {
    try {
      on_close();
    } catch (...) {
      report_receiver_failure();
    }
  }
  watches.clear();
  // The loop has stopped and this is the main thread, so no source is dispatched meanwhile;
  // removing one calls destroy_posted, which frees its closure.
  for (guint id : ids) g_source_remove(id);
}

}  // namespace main_loop
}  // namespace orvel::framework
