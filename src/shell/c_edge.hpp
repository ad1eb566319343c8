#pragma once
// GLib, GTK and WebKit call our callbacks from C, which an exception cannot cross. A
// callback that runs C++ which may throw runs it through one of these: what escapes is
// caught at the edge, named on standard error, and the callback answers a harmless value.
#include <cstdio>
#include <exception>
#include <utility>

namespace velunda {

inline void report_escaped_exception(const char* callback) noexcept {
  const char* what = "an unknown exception";
  try {
    throw;
  } catch (const std::exception& failure) {
    what = failure.what();
  } catch (...) {
  }
  std::fprintf(stderr, "velunda: %s stopped by %s\n", callback, what);
}

template <typename Body>
void at_c_edge(const char* callback, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    report_escaped_exception(callback);
  }
}

template <typename T, typename Body>
T at_c_edge(const char* callback, T fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    report_escaped_exception(callback);
    return fallback;
  }
}

}  // namespace velunda
