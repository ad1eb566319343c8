/*
 * Builds the application window around a web view and lets other threads act on it.
 * create_main_window sets up size, icon, background, compositing and navigation policy, but shows
 * nothing yet. GtkShellWindow then reaches the window through weak references and a closed flag
 * kept in a shared State. emit queues a script and returns, while window requests wait until the
 * UI thread has run them; both check the flag first, and check again on the UI thread that their
 * target still exists.
 */
#include "shell/gtk_window.hpp"

#include <cstdlib>

#include "shell/bridge.hpp"
#include "shell/compositing.hpp"
#include "shell/gl_renderer.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_resources.hpp"
#include "shell/webkit_scheme.hpp"

namespace velunda {
namespace {

// The page's own background (zinc 950), painted by the window and the web view
// before the page's first frame, so start-up shows no white flash.
constexpr GdkRGBA page_background{9.0 / 255.0, 9.0 / 255.0, 11.0 / 255.0, 1.0};
// The same colour as page_background, here in steps of 0 to 255 instead of 0 to 1. Change both
// together, or the window and the view will differ before the first frame.
constexpr char window_css[] = "window { background-color: rgb(9, 9, 11); }";

constexpr int initial_width = 1400;
constexpr int initial_height = 900;
constexpr int minimum_width = 1200;
constexpr int minimum_height = 700;

// Returning TRUE tells WebKit the decision was made here; FALSE leaves it to WebKit's default
// handling, which also covers the decision types not tested below.
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) noexcept {
  // The view shows the page and nothing else: no navigation away from its origin,
  // no new windows.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_page_url(uri) && g_strcmp0(uri, "about:blank") != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// The icon is optional: if the file is absent or cannot be decoded, start-up goes on without one.
void set_icon(GtkWindow* window) {
  GBytesPtr png = shell_file("velunda.png");
  if (!png) return;
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(png.get()));
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
  if (!icon) return;
  gtk_window_set_icon(window, icon.get());
  // Windows without an icon of their own, such as the dialogs, use this one.
  gtk_window_set_default_icon(icon.get());
}

void paint_background(GtkWindow* window) {
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), window_css, -1, nullptr);
  // The provider is added to this window's own style context, so it does not restyle other
  // windows. The context keeps its own reference, so the local one may be dropped on return.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Composited layers through a software GL renderer cost far more per frame than painting
// without them, so compositing is used only with a hardware renderer, unless
// VELUNDA_COMPOSITING says otherwise. G_MESSAGES_DEBUG=Velunda shows what was chosen.
void set_compositing(WebKitSettings* settings) {
  CompositingChoice choice = choose_compositing(std::getenv(compositing_variable), std::getenv("LIBGL_ALWAYS_SOFTWARE"),
                                                [] { return gl_renderer(); });
  // ALWAYS or NEVER fixes the choice for the whole run; the on-demand policy would let WebKit
  // switch compositing on by itself.
  webkit_settings_set_hardware_acceleration_policy(settings, choice.composite
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_log("Velunda", G_LOG_LEVEL_DEBUG, "compositing %s: %s", choice.composite ? "on" : "off", choice.reason.c_str());
}

}  // namespace

MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* manager, bool automation) {
  MainWindow main;
  main.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(main.window, "Velunda");
  gtk_window_set_default_size(main.window, initial_width, initial_height);
  // Only the minimum size is read, because GDK_HINT_MIN_SIZE is the only flag passed; the other
  // fields stay zero and unused.
  GdkGeometry hints{};
  hints.min_width = minimum_width;
  hints.min_height = minimum_height;
  gtk_window_set_geometry_hints(main.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(main.window, TRUE);
  set_icon(main.window);
  paint_background(main.window);

  // These three properties can be set only during construction, hence g_object_new with all of
  // them at once.
  main.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           manager, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  webkit_web_view_set_background_color(main.view, &page_background);
  WebKitSettings* settings = webkit_web_view_get_settings(main.view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  set_compositing(settings);
  g_signal_connect(main.view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  // The container takes over the view's floating reference, so the view goes when the window is
  // destroyed.
  gtk_container_add(GTK_CONTAINER(main.window), GTK_WIDGET(main.view));
  return main;
}

// Shared by the GtkShellWindow, the destroy handler and work queued for the UI thread; whichever
// lets go last clears the weak references. A GWeakRef must stay at its address once initialized,
// so the State is built in place and never copied.
struct GtkShellWindow::State {
  GWeakRef window;
  GWeakRef view;
  std::atomic<bool> closed{false};

  State(const MainWindow& main) {
    g_weak_ref_init(&window, main.window);
    g_weak_ref_init(&view, main.view);
  }
  ~State() {
    g_weak_ref_clear(&window);
    g_weak_ref_clear(&view);
  }
};

// The destroy handler owns a shared_ptr of its own, deleted when the handler is disconnected, so
// the flag can still be set if this object is gone before the window.
GtkShellWindow::GtkShellWindow(const MainWindow& main) : state_(std::make_shared<State>(main)) {
  // Runs on the UI thread when the window goes; any thread may read the flag.
  g_signal_connect_data(
      main.window, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<std::shared_ptr<State>*>(data)->get()->closed = true; }),
      new std::shared_ptr<State>(state_),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }, GConnectFlags{});
}

// Success means the event was queued, not that the page received it: the window may close before
// the UI thread gets to the script.
Result<void> GtkShellWindow::emit(const std::string& event, const Json& payload) {
  if (state_->closed) return error("The window is closed");
  post_to_ui([state = state_, script = event_script(event, payload)] {
    // Strong references are taken and dropped here, on the UI thread, only.
    GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&state->view)));
    if (!view) return;  // closed meanwhile: the event goes nowhere
    // No callback is given, so an error thrown by the script is not reported to the caller. The
    // null world name runs it in the page's own script world.
    webkit_web_view_evaluate_javascript(view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

// Blocks the calling thread until the UI thread has made the request; on the UI thread itself the
// work runs directly, since waiting there would deadlock.
Result<void> GtkShellWindow::on_window(void (*request)(GtkWindow*)) {
  if (state_->closed) return error("The window is closed");
  return run_on_ui_and_wait([state = state_, request]() -> Result<void> {
    GObjectPtr<GtkWindow> window(static_cast<GtkWindow*>(g_weak_ref_get(&state->window)));
    // A destroyed window can still exist as an object while something holds a reference, so a
    // non-null pointer alone does not prove it is open.
    if (!window || state->closed) return error("The window is closed");
    request(window.get());
    return {};
  });
}

// An empty success result means GTK was asked; whether and when the window changes is up to the
// window manager.
Result<void> GtkShellWindow::minimize() { return on_window(gtk_window_iconify); }
Result<void> GtkShellWindow::restore() { return on_window(gtk_window_deiconify); }
Result<void> GtkShellWindow::focus() { return on_window(gtk_window_present); }

}  // namespace velunda
