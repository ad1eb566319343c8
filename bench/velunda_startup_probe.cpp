// Velunda's own shell and page with a start-up probe, for bench/shell_bench.py: it
// reports "ready" when the page's document has been parsed, then the mean round trip
// of a trivial direct command (stop_recording) and of a trivial task command
// (load_json_data of a missing file) through window.velunda.invoke, then "done".
#include "shell/shell.hpp"

namespace {

constexpr char probe_script[] = R"JS(
(async () => {
  const probe = (text) => window.webkit.messageHandlers.velundaProbe.postMessage(text);
  probe("ready");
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
  velunda::run_shell(argc, argv, options);
}
