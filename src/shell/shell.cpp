#include "shell/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "shell/bridge.hpp"
#include "shell/close_guard.hpp"
#include "shell/executor.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/global_stop_key.hpp"
#include "shell/gtk_dialogs.hpp"
#include "shell/gtk_window.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_resources.hpp"
#include "shell/webkit_bridge.hpp"
#include "shell/webkit_scheme.hpp"

namespace velunda {
namespace {

WebKitWebView* create_web_view_cb(WebKitAutomationSession*, gpointer view) noexcept {
  // The driver gets the one window there is; the page stays as it was loaded.
  return WEBKIT_WEB_VIEW(view);
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) noexcept {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Velunda");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view_cb), view);
}

void close_cb(WebKitWebView* view, gpointer) noexcept {
  // The driver closes the window at the end of its session, which ends the program.
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void probe_message_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) noexcept {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  double now = static_cast<double>(g_get_monotonic_time()) / 1e6;
  GCharPtr text(jsc_value_to_string(value));
  std::printf("%.6f %s\n", now, text.get());
  std::fflush(stdout);
  if (g_strcmp0(text.get(), "done") == 0) gtk_main_quit();
}

void install_probe(WebKitUserContentManager* manager, const std::string& script) {
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(manager, "script-message-received::velundaProbe", G_CALLBACK(probe_message_cb), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "velundaProbe");
}

gboolean terminate_cb(gpointer) noexcept {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void run_shell(int argc, char** argv, const ShellOptions& options) {
  g_set_prgname("com.pevrin.velunda");
  g_set_application_name("Velunda");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Velunda: cannot open the display\n");
    std::abort();
  }
  register_page_resources();

  // The page keeps nothing between runs (its files are in the executable, its state in
  // memory), so WebKit writes no caches or storage for it to the user's folders.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  register_page_scheme(context);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  MainWindow main = create_main_window(context, manager, options.automation);
  g_signal_connect(main.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);  // closing it ends the program
  // Being told to end is handled as a closed window, so the same clean-up runs: a
  // recorder stops capturing input and no temporary program is left behind.
  g_unix_signal_add(SIGTERM, terminate_cb, nullptr);
  g_unix_signal_add(SIGINT, terminate_cb, nullptr);
  guard_window_close(main.window, main.view);  // unsaved changes are offered for saving first
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started_cb), main.view);
    // Only the driver may close the window this way; the page has no way to end the program.
    g_signal_connect(main.view, "close", G_CALLBACK(close_cb), nullptr);
  }

  // Both live until the process ends: a task may still be running when the window
  // closes, and nothing waits for it.
  auto* executor = new Executor();
  CommandContext command_context;
  command_context.window = std::make_shared<GtkShellWindow>(main);
  // Stopping waits at most a short grace for the programs to go; the UI thread
  // may wait that long, and a stop from here never queues behind busy workers.
  auto* stop_key = new GlobalStopKey([] { (void)dispatch_command("stop_playback", Json::object(), CommandContext{}); });
  command_context.playback_activity = [stop_key](bool running) {
    post_to_ui([stop_key, running] { running ? stop_key->playback_started() : stop_key->playback_ended(); });
  };
  auto* bridge = new CommandBridge(*executor, post_to_ui, command_context,
                                   [window = main.window](DialogRequest request, CommandBridge::Reply reply) {
                                     show_page_dialog(window, std::move(request), std::move(reply));
                                   });
  install_bridge(manager, *bridge);
  if (!options.probe_script.empty()) install_probe(manager, options.probe_script);

  webkit_web_view_load_uri(main.view, page_url);
  gtk_widget_show_all(GTK_WIDGET(main.window));
  gtk_window_present(main.window);
  gtk_main();

  // The window is gone. A recorder captures the user's input for as long as it
  // runs, so it is stopped the way the page's Stop button would. A playback
  // would go on clicking with nobody to stop it: every one is stopped, their
  // files removed.
  (void)dispatch_command("stop_recording", Json::object(), command_context);
  (void)dispatch_command("stop_playback", Json::object(), command_context);
  if (options.before_exit) options.before_exit();
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace velunda
