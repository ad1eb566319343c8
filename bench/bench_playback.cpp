// Playback control: how long Stop takes to end a playback's processes, beside the time to
// terminate and reap a plain process group of the same program; and what the step reports
// add to a playback of 1,000 fast steps.
//
// The launcher here runs the system Python with a stand-in automation package (names only),
// so no display is needed; the real package's imports would add a constant start cost and
// make the reports' share smaller still.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/playback.hpp"
#include "commands/python_runner.hpp"
#include "launcher_folder.hpp"
#include "models/codegen.hpp"

extern char** environ;

namespace {

using namespace velunda;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private folder with the launcher on PATH and the stand-in package, for the whole run.
class Setup {
 public:
  Setup() {
    fs::create_directories(root() / "package" / "pevrin_windows");
    std::ofstream(root() / "package" / "pevrin_windows" / "__init__.py")
        << "def _none(*args, **kwargs):\n    pass\n"
        << "click = move_mouse = press_key = hold_key = release_key = type_text = send_keys = _none\n"
        << "data = None\n";
    use_launcher("exec /usr/bin/python3 \"$@\"");
    ::unsetenv("PYTHONPATH");
  }

  // The launcher's body runs with the stand-in package on its PYTHONPATH.
  void use_launcher(const std::string& body) {
    folder_.install_py("PYTHONPATH='" + (root() / "package").string() + "'\nexport PYTHONPATH\n" + body);
  }
  const fs::path& root() const { return folder_.root(); }

 private:
  velunda::testing::LauncherFolder folder_{"velunda-bench"};
};

Setup& setup() {
  static Setup instance;
  return instance;
}

AutomationScript waits(int count, double duration) {
  AutomationScript script{"Bench", "", {}, "c", "m", "1.0.0"};
  for (int i = 0; i < count; ++i) script.actions.push_back({"wait", Json{{"duration", duration}}});
  return script;
}

// ---------------------------------------------------------------- stop latency

// The yardstick: a process group of one program, started directly; the time from SIGTERM
// to the group's leader reaped.
void terminate_plain_group(benchmark::State& state, std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  for (auto _ : state) {
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    int ready[2];
    if (::pipe(ready) != 0) std::abort();
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_adddup2(&files, ready[1], 1);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &files, &attr, args.data(), environ) != 0) std::abort();
    ::posix_spawn_file_actions_destroy(&files);
    ::posix_spawnattr_destroy(&attr);
    ::close(ready[1]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) std::abort();  // the program has started
    ::close(ready[0]);
    auto start = Clock::now();
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_TerminatePlainSleepGroup(benchmark::State& state) {
  terminate_plain_group(state, {"/bin/sh", "-c", "echo; exec sleep 600"});
}
BENCHMARK(BM_TerminatePlainSleepGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_TerminatePlainPythonGroup(benchmark::State& state) {
  terminate_plain_group(state, {"/usr/bin/python3", "-c", "import time; print(flush=True); time.sleep(600)"});
}
BENCHMARK(BM_TerminatePlainPythonGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// stop_playback until it returns, by which time the run's process is reaped and its file
// removed. `started` tells when the program runs.
template <class Started>
void stop_running_playback(benchmark::State& state, const AutomationScript& script, Started started) {
  for (auto _ : state) {
    std::atomic<bool> reported{false};
    std::thread playback([&] {
      auto answer = play_script(script, [&](std::size_t, std::size_t) { reported = true; });
      if (answer.ok() || answer.error() != "Playback stopped") state.SkipWithError("not stopped");
    });
    while (!started(reported)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto start = Clock::now();
    if (stop_playback() != 1) state.SkipWithError("nothing stopped");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    playback.join();
  }
}

// The launcher becomes `sleep`: the same program as the yardstick, through the playback.
void BM_StopPlaybackOfSleep(benchmark::State& state) {
  fs::path marker = setup().root() / "started";
  setup().use_launcher("echo $$ > '" + marker.string() + "'\nexec sleep 600");
  auto is_sleep = [&](const std::atomic<bool>&) {
    std::ifstream pid_file(marker);
    std::string pid;
    if (!(pid_file >> pid)) return false;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    return comm >> name && name == "sleep";
  };
  stop_running_playback(state, waits(1, 1), [&](const std::atomic<bool>& reported) {
    if (!is_sleep(reported)) return false;
    fs::remove(marker);
    return true;
  });
  setup().use_launcher("exec /usr/bin/python3 \"$@\"");
}
BENCHMARK(BM_StopPlaybackOfSleep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// A real playback program in its first step (a long wait), once it has reported that step.
void BM_StopPlaybackOfPython(benchmark::State& state) {
  stop_running_playback(state, waits(1, 600), [](const std::atomic<bool>& reported) { return reported.load(); });
}
BENCHMARK(BM_StopPlaybackOfPython)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// ---------------------------------------------------------------- step reports

// One run of a 1,000-step program (each step a zero wait): the exported program, and the
// playback program with its reports read and decoded as playback does.
void run_program(benchmark::State& state, bool report) {
  setup();
  AutomationScript script = waits(1000, 0);
  fs::path path = setup().root() / (report ? "reporting.py" : "plain.py");
  std::ofstream(path) << (report ? generate_playback_program(script) : generate_program(script));
  std::size_t reports = 0;
  RunOptions options;
  if (report) {
    options.report_fd_variable = step_report_fd_variable;
    options.on_report = [&](std::string_view) { ++reports; };
  }
  for (auto _ : state) {
    reports = 0;
    auto output = run_python({path.string()}, options);
    if (!output || output->exit_code != 0) state.SkipWithError("the program failed");
    if (report && reports != 1000) state.SkipWithError("reports missing");
  }
}

void BM_ThousandStepsWithoutReports(benchmark::State& state) { run_program(state, false); }
void BM_ThousandStepsWithReports(benchmark::State& state) { run_program(state, true); }
// Interleaved by running each in turn several times (repetitions), so drift hits both.
BENCHMARK(BM_ThousandStepsWithoutReports)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_ThousandStepsWithReports)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
