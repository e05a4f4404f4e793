// The ownership types release what they own exactly once, and only what they own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "base/glib/gobject_ptr.h"
#include "base/scoped_fd.h"

namespace orvel {
namespace {

guint ref_count(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(GRef, AdoptRetainCopyMoveAndReleaseKeepTheCountRight) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  bool finalized = false;
  g_object_weak_ref(
      object, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
  {
    GRef<GObject> owner = GRef<GObject>::adopt(object);
    EXPECT_EQ(ref_count(object), 1u);
    {
      GRef<GObject> extra = GRef<GObject>::retain(object);
      GRef<GObject> copy = extra;
      EXPECT_EQ(ref_count(object), 3u);
      GRef<GObject> moved = std::move(copy);
      EXPECT_FALSE(copy);
      EXPECT_EQ(ref_count(object), 3u);
      moved = owner;  // copy-assign over a reference to the same object
      EXPECT_EQ(ref_count(object), 3u);
      GRef<GObject>& same = moved;
      moved = same;  // self-assignment keeps the one reference
      EXPECT_EQ(ref_count(object), 3u);
    }
    EXPECT_EQ(ref_count(object), 1u);
    GObject* handed_back = GRef<GObject>::retain(object).release();
    EXPECT_EQ(ref_count(object), 2u);
    g_object_unref(handed_back);
  }
  EXPECT_TRUE(finalized);
}

TEST(GRef, FloatingReferencesAreSunkNotLeaked) {
  // GInitiallyUnowned is born floating, like every GTK widget.
  for (const bool by_adopt : {true, false}) {
    SCOPED_TRACE(by_adopt ? "adopt" : "retain");
    GObject* object = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    ASSERT_TRUE(g_object_is_floating(object));
    bool finalized = false;
    g_object_weak_ref(
        object, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
    {
      GRef<GObject> owner = by_adopt ? GRef<GObject>::adopt(object) : GRef<GObject>::retain(object);
      EXPECT_FALSE(g_object_is_floating(object));
      EXPECT_EQ(ref_count(object), 1u);
    }
    EXPECT_TRUE(finalized);
  }
}

TEST(GErrorOut, ServesSeveralCallsAndHandsItsErrorOver) {
  GErrorOut error;
  g_set_error_literal(error.out(), G_URI_ERROR, G_URI_ERROR_FAILED, "first");
  // A second call through the same holder must not trip GLib's "error set over the top" check or
  // leak the first error.
  g_set_error_literal(error.out(), G_URI_ERROR, G_URI_ERROR_BAD_HOST, "second");
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->message, "second");
  GErrorPtr taken = error.take();
  EXPECT_FALSE(error);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(g_error_matches(taken.get(), G_URI_ERROR, G_URI_ERROR_BAD_HOST));
}

TEST(ScopedSignal, DisconnectsOnItsEndAndSurvivesTheInstanceGoingFirst) {
  GParamSpec* pspec = g_param_spec_int("probe", nullptr, nullptr, 0, 1, 0, G_PARAM_READWRITE);
  g_param_spec_ref_sink(pspec);
  auto on_notify = +[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); };
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  int calls = 0;
  {
    ScopedSignal connection(object,
                            g_signal_connect(object, "notify", G_CALLBACK(on_notify), &calls));
    ScopedSignal moved = std::move(connection);
    EXPECT_FALSE(connection);
    EXPECT_TRUE(moved);
    g_signal_emit_by_name(object, "notify", pspec);
    EXPECT_EQ(calls, 1);
  }
  g_signal_emit_by_name(object, "notify", pspec);
  EXPECT_EQ(calls, 1) << "the handler outlived its connection";

  // The instance ends first: the connection notices through its weak pointer and its own end then
  // touches nothing (ASan would report a use after free here).
  {
    ScopedSignal connection(object,
                            g_signal_connect(object, "notify", G_CALLBACK(on_notify), &calls));
    g_object_unref(object);
    EXPECT_FALSE(connection);
  }
  g_param_spec_unref(pspec);
}

TEST(ScopedFd, ClosesExactlyWhatItOwns) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto is_open = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
  {
    ScopedFd read_end(fds[0]);
    ScopedFd moved = std::move(read_end);
    EXPECT_FALSE(read_end);
    EXPECT_EQ(moved.get(), fds[0]);
    ScopedFd& same = moved;
    moved = std::move(same);
    EXPECT_TRUE(is_open(fds[0])) << "self-move closed the descriptor";
  }
  EXPECT_FALSE(is_open(fds[0]));

  ScopedFd write_end(fds[1]);
  const int kept = write_end.release();
  EXPECT_FALSE(write_end);
  EXPECT_TRUE(is_open(kept));
  write_end.reset(kept);
  write_end.reset(kept);  // taking the same descriptor again must not close it
  EXPECT_TRUE(is_open(kept));
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_FALSE(is_open(kept));
  EXPECT_EQ(write_end.close(), 0) << "closing an empty holder touches no descriptor";
}

}  // namespace
}  // namespace orvel
