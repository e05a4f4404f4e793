// RAII for GLib resources: object references, owned C strings and errors, and signal connections.
// Main thread for everything that holds a GTK or WebKit object; the types themselves keep no
// thread state.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orvel::framework {

// One strong reference to a GObject. `adopt` takes over a reference the caller already owns (a
// floating reference is sunk, so a freshly made widget is owned here); `retain` adds a reference
// of its own. The reference is dropped when the GRef is destroyed or reset.
template <class T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}  // NOLINT: an empty reference converts from nullptr
  ~GRef() { reset(); }

  static GRef adopt(T* object) {
    GRef ref;
    if (object != nullptr) {
      if (g_object_is_floating(object)) g_object_ref_sink(object);
      ref.object_ = object;
    }
    return ref;
  }
  static GRef retain(T* object) {
    GRef ref;
    if (object != nullptr) ref.object_ = static_cast<T*>(g_object_ref_sink(object));
    return ref;
  }

  GRef(const GRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GRef& operator=(const GRef& other) {
    if (this != &other) *this = retain(other.object_);
    return *this;
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }

  void reset() {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Collects a GError out-parameter into a GErrorPtr:
//   GErrorOut error;  call(..., error.out());  if (error) ... error->message ...
class GErrorOut {
 public:
  GError** out() { return &error_; }
  ~GErrorOut() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  explicit operator bool() const { return error_ != nullptr; }
  const GError* operator->() const { return error_; }

 private:
  GError* error_ = nullptr;
};

// A signal connection that is disconnected when this object is destroyed or reset, unless the
// instance has already gone (it is watched with a weak pointer, so no dangling instance is
// touched). The receiver that owns a ScopedSignal therefore never gets a callback after its own
// end.
class ScopedSignal {
 public:
  ScopedSignal() = default;
  ScopedSignal(gpointer instance, gulong handler_id)
      : instance_(instance), handler_id_(handler_id) {
    if (instance_ != nullptr) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  ~ScopedSignal() { reset(); }
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;
  ScopedSignal(ScopedSignal&& other) noexcept { take(other); }
  ScopedSignal& operator=(ScopedSignal&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }

  void reset() {
    if (instance_ == nullptr) return;
    g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    if (handler_id_ != 0 && g_signal_handler_is_connected(instance_, handler_id_)) {
      g_signal_handler_disconnect(instance_, handler_id_);
    }
    instance_ = nullptr;
    handler_id_ = 0;
  }

 private:
  void take(ScopedSignal& other) {
    if (other.instance_ == nullptr) return;
    // The weak pointer is registered at the other object's address; move it to ours.
    g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
    instance_ = std::exchange(other.instance_, nullptr);
    handler_id_ = std::exchange(other.handler_id_, 0);
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }

  gpointer instance_ = nullptr;
  gulong handler_id_ = 0;
};

}  // namespace orvel::framework
