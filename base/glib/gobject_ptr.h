// Ownership of GLib and GObject resources: object references, owned C strings, string vectors,
// errors, byte buffers, URIs, hash tables, and signal connections.
//
// Every type here owns exactly one thing and releases it exactly once, on every path. Use them
// instead of a bare g_object_unref, g_free or g_error_free wherever a function has more than one
// way out. The types keep no thread state: a GRef may be moved to another thread, but an object
// that belongs to GTK or WebKit must still be touched (and released) on the main thread only.
//
// Types of libraries above GLib (WebKit, libsecret) get their deleters from `GOwned` in the
// library that may see their headers, for example
//   using SecretValuePtr = orvel::GOwned<SecretValue, secret_value_unref>;
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace orvel {

// One strong reference to a GObject (or any type derived from it).
//
// `adopt` takes over a reference the caller already owns, as returned by a `_new` function or a
// "transfer full" getter; a floating reference is sunk, so a freshly made widget is owned here.
// `retain` takes a reference of its own to an object somebody else keeps ("transfer none"); a
// floating object is sunk instead, which is GLib's convention for containers. `release` hands the
// reference back to a C function that takes ownership.
template <class T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}  // NOLINT: an empty reference converts from nullptr
  ~GRef() { reset(); }

  [[nodiscard]] static GRef adopt(T* object) {
    GRef ref;
    if (object != nullptr) {
      if (g_object_is_floating(object)) g_object_ref_sink(object);
      ref.object_ = object;
    }
    return ref;
  }
  [[nodiscard]] static GRef retain(T* object) {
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
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A deleter that calls one C release function; `GOwned<T, free>` is a unique pointer using it.
template <auto Free>
struct GFreeFn {
  template <class T>
  void operator()(T* resource) const {
    Free(resource);
  }
};
template <class T, auto Free>
using GOwned = std::unique_ptr<T, GFreeFn<Free>>;

using GCharPtr = GOwned<gchar, g_free>;
using GStrvPtr = GOwned<gchar*, g_strfreev>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GUriPtr = GOwned<GUri, g_uri_unref>;
using GHashTablePtr = GOwned<GHashTable, g_hash_table_unref>;
using GVariantPtr = GOwned<GVariant, g_variant_unref>;

// Collects a GError out-parameter:
//   GErrorOut error;  call(..., error.out());  if (error) ... error->message ...
// `take` moves the error out when it must outlive this scope.
class GErrorOut {
 public:
  GErrorOut() = default;
  ~GErrorOut() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;

  // The address to pass as a `GError**`; an error held from an earlier call is dropped first, so
  // one GErrorOut may serve several calls in a row.
  GError** out() {
    if (error_ != nullptr) g_clear_error(&error_);
    return &error_;
  }
  [[nodiscard]] GErrorPtr take() { return GErrorPtr(std::exchange(error_, nullptr)); }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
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
  explicit operator bool() const { return instance_ != nullptr; }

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

}  // namespace orvel
