// The yardstick for the shell's benchmarks: the least a WebKitGTK window needs to show
// a one-line page and answer a script message, with nothing of Velunda in it.
//   minimal_webview            idle window (for resident memory)
//   minimal_webview --probe    reports like velunda_startup_probe: "ready" when the page's
//                              first script runs, then the mean round trip of a bare
//                              script-message echo, then "done" and exits.
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr char page[] = "<!doctype html><html><body style=\"background:rgb(9 9 11)\">minimal</body></html>";

// The same measuring loop as the Velunda probe, over the bare echo handler.
constexpr char probe_script[] = R"JS(
(async () => {
  const probe = (text) => window.webkit.messageHandlers.probe.postMessage(text);
  probe("ready");
  // Round trips are timed once the page has settled, not while it is still starting.
  if (document.readyState !== "complete") await new Promise((done) => addEventListener("load", done, { once: true }));
  await new Promise((done) => setTimeout(done, 500));
  const echo = (text) => window.webkit.messageHandlers.echo.postMessage(text);
  for (let i = 0; i < 50; i++) await echo("{}");
  const rounds = 500;
  const start = performance.now();
  for (let i = 0; i < rounds; i++) await echo("{}");
  probe("echo_us " + ((performance.now() - start) * 1000 / rounds).toFixed(1));
  probe("done");
})();
)JS";

gboolean echo_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

void probe_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  std::printf("%.6f %s\n", static_cast<double>(g_get_monotonic_time()) / 1e6, text);
  std::fflush(stdout);
  if (std::strcmp(text, "done") == 0) gtk_main_quit();
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
  gtk_init(&argc, &argv);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(echo_cb), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", nullptr);
  if (probe) {
    g_signal_connect(manager, "script-message-received::probe", G_CALLBACK(probe_cb), nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "probe");
    WebKitUserScript* script = webkit_user_script_new(probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
