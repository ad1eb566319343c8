#include "shell/global_stop_key.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>

#include "shell/c_edge.hpp"

namespace velunda {

GlobalStopKey::GlobalStopKey(std::function<void()> on_press) : on_press_(std::move(on_press)) {
  // The library grabs through Xlib; another display backend has no such grab.
  GdkDisplay* display = gdk_display_get_default();
  supported_ = display != nullptr && GDK_IS_X11_DISPLAY(display);
  if (supported_) keybinder_init();
}

GlobalStopKey::~GlobalStopKey() {
  if (held_) keybinder_unbind(global_stop_key, pressed_cb);
}

void GlobalStopKey::playback_started() {
  ++running_;
  update();
}

void GlobalStopKey::playback_ended() {
  if (running_ > 0) --running_;
  update();
}

void GlobalStopKey::update() {
  if (!supported_) return;
  if (running_ > 0 && !held_) {
    // A grab refused because another client holds the key leaves Stop on the
    // page.
    held_ = keybinder_bind(global_stop_key, pressed_cb, this);
  } else if (running_ == 0 && held_) {
    keybinder_unbind(global_stop_key, pressed_cb);
    held_ = false;
  }
}

void GlobalStopKey::pressed_cb(const char*, void* self) noexcept {
  auto* key = static_cast<GlobalStopKey*>(self);
  at_c_edge("GlobalStopKey::pressed_cb", [key] {
    if (key->on_press_) key->on_press_();
  });
}

}  // namespace velunda
