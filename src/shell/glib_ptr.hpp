/*
 * Deleters that let std::unique_ptr release GLib values with the matching GLib call when a scope
 * ends.
 */
#pragma once
// Ownership of GLib values in C++ scopes.
#include <memory>

#include <glib-object.h>

namespace velunda {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};
// Adopts a reference without adding one, so wrap only a reference the caller owns, such as the
// result of g_weak_ref_get.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept {
    if (bytes) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
  void operator()(GError* e) const noexcept {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace velunda
