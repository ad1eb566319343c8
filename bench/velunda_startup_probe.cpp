// Velunda's own shell and page with a start-up probe, for bench/shell_bench.py: it
// reports "ready" when the page's document has been parsed, then the mean round trip
// of a trivial direct command (stop_recording) and of a trivial task command
// (load_json_data of a missing file) through window.velunda.invoke, then "done".
#include "commands/script_files.hpp"
#include "shell/shell.hpp"

namespace {

constexpr char probe_script[] = R"JS(
(async () => {
  const probe = (text) => window.webkit.messageHandlers.velundaProbe.postMessage(text);
  probe("ready");
  // Round trips are timed once the page has settled, not while it is still starting.
  if (document.readyState !== "complete") await new Promise((done) => addEventListener("load", done, { once: true }));
  await new Promise((done) => setTimeout(done, 500));
  const measure = async (call) => {
    for (let i = 0; i < 50; i++) await call();
    const rounds = 500;
    const start = performance.now();
    for (let i = 0; i < rounds; i++) await call();
    return ((performance.now() - start) * 1000 / rounds).toFixed(1);
  };
  const direct = await measure(() => window.velunda.invoke("stop_recording", {}));
  const task = await measure(() =>
    window.velunda.invoke("load_json_data", { path: "/nonexistent/velunda-bench.json" }).catch(() => null));
  probe("direct_us " + direct);
  probe("task_us " + task);
  probe("done");
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  velunda::ShellOptions options;
  options.probe_script = probe_script;
  velunda::ensure_default_scripts_folder();  // as the application's own start-up does
  velunda::run_shell(argc, argv, options);
}
