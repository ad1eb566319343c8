#pragma once
// The application window "main" and the commands' handle on it.
#include <atomic>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/window.hpp"

namespace velunda {

// The window with its web view, not yet showing anything.
struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};
MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* manager, bool automation);

// What commands may do to the window, from any thread. Holds the window weakly:
// once it is closed, events are dropped and window requests answer an error.
class GtkShellWindow final : public Window {
 public:
  explicit GtkShellWindow(const MainWindow& main);

  Result<void> emit(const std::string& event, const Json& payload) override;
  Result<void> minimize() override;
  Result<void> restore() override;
  Result<void> focus() override;

 private:
  struct State;
  Result<void> on_window(void (*request)(GtkWindow*));

  std::shared_ptr<State> state_;
};

}  // namespace velunda
