#pragma once
// The key that stops every playback while another application has the keyboard:
// a person automating a program usually has the editor behind it.
#include <functional>

namespace velunda {

// Ctrl+Alt+Shift+Escape: Escape is what people reach for to stop something, and
// with all three modifiers it is bound by none of the common Linux desktops
// (GNOME, KDE Plasma, Xfce, Cinnamon, MATE) nor by applications, which rarely
// see it as they have no focus. The page's Stop tooltip and the README name the
// same keys.
inline constexpr char global_stop_key[] = "<Ctrl><Alt><Shift>Escape";

// Grabs the key from the X server while at least one playback runs, and calls
// `on_press` on the UI thread when it is pressed. Used on the UI thread only.
// Without an X11 display (on Wayland, for instance) the key is never grabbed.
class GlobalStopKey {
 public:
  explicit GlobalStopKey(std::function<void()> on_press);
  ~GlobalStopKey();
  GlobalStopKey(const GlobalStopKey&) = delete;
  GlobalStopKey& operator=(const GlobalStopKey&) = delete;

  // Counts running playbacks; the key is held from the first start to the last
  // end.
  void playback_started();
  void playback_ended();
  bool held() const noexcept { return held_; }

 private:
  static void pressed_cb(const char* keystring, void* self) noexcept;
  void update();

  std::function<void()> on_press_;
  int running_ = 0;
  bool supported_ = false;
  bool held_ = false;
};

}  // namespace velunda
