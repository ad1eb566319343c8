/*
 * Tests recording: start_recording launches the recorder script through the fake `py`, and a job
 * handed to context_.spawn reads its standard output line by line. A line that holds an action
 * becomes an "action-recorded" event at the window, a failed start becomes "recording-error", and
 * diagnostics are printed to standard output. Each test writes a recorder, starts it, and then
 * either joins the run, if the recorder closes its output by itself, or waits for a number of
 * events and calls stop_recording. Stop must come before the join when the recorder lives on, or
 * the join would not return. The last test checks on its own how the recorder script is found.
 */
#include "commands/recording.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "command_fakes.hpp"
#include "fake_launcher.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

using namespace std::chrono_literals;
using testing::child_process_ids;
using testing::FakeLauncherTest;
using testing::FakeWindow;
using testing::StdoutCapture;

// Contains no single quote, so tests can put it between single quotes in a shell script as it is.
const std::string click_line = R"({"type":"click","x":10,"y":20,"button":"left"})";

// Line feeds are dropped and a last line without one still counts; empty text gives no lines at
// all, not one empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives back what follows the prefix: with "Recorder output: " the result is the bare line the
// recorder wrote.
std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// Runs in a folder of its own, so that the recorder sits at ../python/recorder.py; the
// fake launcher runs that file as a shell script unless a test installs another one.
class Recording : public FakeLauncherTest {
 protected:
  // The base set-up has to come first, because root_ and the launcher folder are used right after
  // it.
  void SetUp() override {
    FakeLauncherTest::SetUp();
    work_ = root_ / "run";
    std::filesystem::create_directories(work_);
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    install_py("exec sh \"$1\"");
    context_.window = window_;
    // Each run gets a thread of its own that the fixture keeps, so a test can wait for the run's
    // end with join_runs.
    context_.spawn = [this](std::function<void()> work) {
      std::lock_guard lock(runs_mutex_);
      runs_.emplace_back(std::move(work));
    };
  }

  void TearDown() override {
    // Ends a recorder a test may have left running; its run would otherwise go on reading and the
    // join below would block.
    stop_recording();
    // Needed even after a failed test, since destroying a std::thread that is still joinable ends
    // the whole program.
    join_runs();
    std::filesystem::current_path(previous_folder_);
    FakeLauncherTest::TearDown();
  }

  void write_recorder(const std::string& text) {
    std::filesystem::create_directories(recorder_path().parent_path());
    std::ofstream(recorder_path(), std::ios::binary) << text;
  }
  // The script's place with the ".." already resolved, for writing the file.
  std::filesystem::path recorder_path() const { return root_ / "python" / "recorder.py"; }
  // The same file as the diagnostics spell it: quoted and with the ".." kept. It escapes nothing,
  // so it fits only folders without quotes or backslashes in their names.
  std::string quoted_recorder_path() const { return "\"" + (work_ / ".." / "python" / "recorder.py").string() + "\""; }

  void join_runs() {
    std::vector<std::thread> runs;
    {
      std::lock_guard lock(runs_mutex_);
      // Swapping under the lock and joining outside it keeps a spawn from waiting for a whole run.
      // It also leaves runs_ empty, so a second call finds nothing to join.
      runs.swap(runs_);
    }
    for (auto& run : runs) run.join();
  }

  // One whole recording with a recorder that ends by itself: the run streams to its
  // end, Stop collects the standard error reader, and the diagnostic lines come back.
  std::vector<std::string> record_until_the_recorder_ends() {
    // Set up before the start, as the first diagnostic is printed early in the run.
    StdoutCapture capture(root_ / "stdout.txt");
    EXPECT_EQ(start_recording(context_), "Recording started");
    join_runs();
    EXPECT_EQ(stop_recording(), "Recording stopped");
    return lines_of(capture.text());
  }

  std::vector<Json> recorded() const {
    std::vector<Json> actions;
    for (const auto& [event, payload] : window_->events()) {
      // An unexpected event, such as a recording-error, fails the test here and does not pass as
      // an action.
      EXPECT_EQ(event, "action-recorded");
      actions.push_back(payload);
    }
    return actions;
  }

  // Looks every 5 ms for at most 10 seconds. False means that the time ran out, so callers assert
  // on the answer before they go on.
  bool wait_for_events(std::size_t count) const {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      if (window_->events().size() >= count) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::filesystem::path work_, previous_folder_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  CommandContext context_;
  std::mutex runs_mutex_;
  std::vector<std::thread> runs_;
};

TEST_F(Recording, OneClickLineGivesOneEventAndTheDiagnosticLines) {
  write_recorder("printf '%s\\n' '" + click_line + "'");
  auto lines = record_until_the_recorder_ends();
  EXPECT_EQ(recorded(), std::vector<Json>{*parse_json_text(click_line)});
  // This recorder does not announce that it listens, so there is no line about that among the
  // five.
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Starting recorder with script: " + quoted_recorder_path());
  EXPECT_EQ(lines[1], "Python recorder process started");
  EXPECT_EQ(lines[2], "Recorder output: " + click_line);
  // The rest of the line is checked loosely: it has to mention the click, in whatever form the
  // action is printed.
  EXPECT_EQ(lines[3].rfind("Emitting action: ", 0), 0u);
  EXPECT_NE(lines[3].find("click"), std::string::npos);
  EXPECT_EQ(lines[4], "Recorder process ended");
}

TEST_F(Recording, LinesThatAreNoActionAreSkippedAndTheRunGoesOn) {
  // In order: an empty line, an array, two objects on one line, an object without a type, plain
  // text, and a type that is a number.
  const std::vector<std::string> bad = {"",         "[" + click_line + "]", click_line + click_line, R"({"x":1,"y":2})",
                                        "not json", R"({"type":5})"};
  std::string script;
  for (const auto& line : bad) script += "printf '%s\\n' '" + line + "'\n";
  script += "printf '%s\\n' '{\"type\":\"wait\",\"duration\":1.5}'\n";
  write_recorder(script);
  auto lines = record_until_the_recorder_ends();
  EXPECT_EQ(recorded(), std::vector<Json>{*parse_json_text(R"({"type":"wait","duration":1.5})")});
  auto failures = starting_with(lines, "Failed to parse action JSON: ");
  // The empty line counts as a failure like the others, so six bad lines give six messages.
  ASSERT_EQ(failures.size(), bad.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const std::string tail = " - Line: " + bad[i];
    ASSERT_GT(failures[i].size(), tail.size()) << failures[i];  // the reader's message comes first
    EXPECT_EQ(failures[i].substr(failures[i].size() - tail.size()), tail);
  }
  // Lines are echoed before they are parsed, so the six bad ones and the good one make seven.
  EXPECT_EQ(starting_with(lines, "Recorder output: ").size(), bad.size() + 1);
  EXPECT_EQ(lines.back(), "Recorder process ended");
}

TEST_F(Recording, LineBreaksWhiteSpaceAndLongLinesReadNormally) {
  // Long enough that the line is unlikely to arrive in a single read, so the reader has to put it
  // together.
  const std::string long_text(20000, 'a');
  write_recorder("printf '%s\\r\\n' '" + click_line + "'\n" +                             // CR LF
                 "printf '  %s \\t\\n' '{\"type\":\"keypress\",\"key\":\"ctrl+c\"}'\n" +  // spaces around
                 "printf '%s\\n' '{\"type\":\"typetext\",\"text\":\"" + long_text + "\"}'\n" +
                 "printf '%s' '{\"x\":3,\"type\":\"click\",\"y\":4}'\n");  // last line without line feed
  auto lines = record_until_the_recorder_ends();
  auto actions = recorded();
  // Four lines, four actions: the last one counts although end of file and not a line feed ends
  // it.
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], *parse_json_text(click_line));
  EXPECT_EQ(json_text(actions[1]), R"({"type":"keypress","key":"ctrl+c"})");
  EXPECT_EQ(actions[2]["text"], long_text);
  EXPECT_EQ(json_text(actions[3]), R"({"type":"click","x":3,"y":4})");  // "type" first
  EXPECT_EQ(starting_with(lines, "Recorder output: ")[0], click_line);  // no carriage return
}

TEST_F(Recording, NonUtf8LinesAreSkippedSilently) {
  // Octal 377 is the byte 0xFF, which is not valid UTF-8. The good line after it shows that
  // reading goes on.
  write_recorder("printf '{\"type\":\"typetext\",\"text\":\"\\377\"}\\n'\nprintf '%s\\n' '" + click_line + "'");
  auto lines = record_until_the_recorder_ends();
  EXPECT_EQ(recorded(), std::vector<Json>{*parse_json_text(click_line)});
  // The undecodable line is not even echoed, unlike a line that is text but no action.
  EXPECT_EQ(starting_with(lines, "Recorder output: "), std::vector<std::string>{click_line});
  EXPECT_TRUE(starting_with(lines, "Failed to parse").empty());
}

TEST_F(Recording, StandardErrorOnlyGivesDiagnosticsAndNoEvents) {
  // The click line is a valid action, so this shows that the stream decides, not the content.
  write_recorder("printf 'first problem\\n\\377 undecodable\\n' >&2\nprintf '%s\\n' '" + click_line + "' >&2");
  auto lines = record_until_the_recorder_ends();
  EXPECT_TRUE(window_->events().empty());
  // Two of the three lines come back; the one that is not UTF-8 is dropped here as well.
  EXPECT_EQ(starting_with(lines, "Recorder stderr: "), (std::vector<std::string>{"first problem", click_line}));
  EXPECT_TRUE(starting_with(lines, "Recorder output: ").empty());
}

TEST_F(Recording, EmitFailuresAreIgnored) {
  window_->fail("emit", "window is gone");
  write_recorder("printf '%s\\n%s\\n' '" + click_line + "' '" + click_line + "'");
  record_until_the_recorder_ends();
  // The second attempt shows that a failed emit does not end the run.
  EXPECT_EQ(window_->calls(), (std::vector<std::string>{"emit action-recorded", "emit action-recorded"}));
}

TEST_F(Recording, MissingScriptIsAnErrorEventWithTheQuotedPath) {
  // A folder name with a quote and a backslash shows the quoting.
  work_ = root_ / "we\"ird\\name" / "run";
  // Creates the run folder but no python folder beside it, so there is no script to find.
  std::filesystem::create_directories(work_);
  std::filesystem::current_path(work_);
  // Start still answers "Recording started" here: the failure reaches the page as an event and not
  // through the command's answer.
  auto lines = record_until_the_recorder_ends();
  // Inside the quotes, a quote and a backslash each get a backslash in front, and the ".." is not
  // resolved.
  const std::string quoted = "\"" + root_.string() + "/we\\\"ird\\\\name/run/../python/recorder.py\"";
  const std::string message = "Recorder script not found at: " + quoted;
  ASSERT_EQ(window_->events().size(), 1u);
  EXPECT_EQ(window_->events()[0].first, "recording-error");
  EXPECT_EQ(window_->events()[0].second, Json(message));
  EXPECT_EQ(lines, (std::vector<std::string>{"Starting recorder with script: " + quoted, message}));
}

TEST_F(Recording, LauncherThatCannotStartIsAnErrorEvent) {
  write_recorder("printf '%s\\n' '" + click_line + "'");
  // The script exists, so the run gets past that check and fails at the launch.
  std::filesystem::remove(bin_ / "py");
  auto lines = record_until_the_recorder_ends();
  const std::string message = "Failed to start Python: program not found";
  ASSERT_EQ(window_->events().size(), 1u);
  EXPECT_EQ(window_->events()[0], (std::pair<std::string, Json>{"recording-error", Json(message)}));
  EXPECT_EQ(lines, (std::vector<std::string>{"Starting recorder with script: " + quoted_recorder_path(), message}));
}

TEST_F(Recording, RecorderThatClosesItsOutputEndsTheRunWhileItLivesOn) {
  // `exec >&-` closes the shell's standard output, which the run sees as end of file; the second
  // exec turns the same process into sleep, so there is one child to count.
  write_recorder("printf '%s\\n' '" + click_line + "'\nexec >&-\nexec sleep 1000");
  StdoutCapture capture(root_ / "stdout.txt");
  start_recording(context_);
  join_runs();  // the run has ended ...
  auto children = child_process_ids();
  ASSERT_EQ(children.size(), 1u);  // ... and its recorder still runs
  // Signal 0 delivers nothing and tells whether the process exists.
  EXPECT_EQ(::kill(*children.begin(), 0), 0);
  // The run has already ended, so it is Stop that must end and reap the recorder.
  stop_recording();
  EXPECT_TRUE(child_process_ids().empty());
  auto lines = lines_of(capture.text());
  EXPECT_EQ(recorded().size(), 1u);
  EXPECT_EQ(lines.back(), "Recorder process ended");
}

TEST_F(Recording, StopEndsARecorderThatNeverExitsAndNoEventFollows) {
  // A recorder that writes an action every few milliseconds for as long as it lives.
  install_py("exec python3 \"$@\"");
  write_recorder("import sys, time\nwhile True:\n    print('" + click_line + "', flush=True)\n    time.sleep(0.005)\n");
  start_recording(context_);
  ASSERT_TRUE(wait_for_events(3));
  EXPECT_EQ(stop_recording(), "Recording stopped");
  EXPECT_TRUE(child_process_ids().empty());
  // Counted as soon as Stop has returned: an event delivered later would make the final comparison
  // fail.
  auto after_stop = window_->events().size();
  join_runs();  // the run's worker is free again
  // About ten times the recorder's pause of 5 ms, enough for a writer that was still alive to show
  // itself.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(window_->events().size(), after_stop);
}

TEST_F(Recording, StartAnswersOnceTheRecorderListensAndTheLineIsNoAction) {
  // The recorder takes a while to start capturing; a file marks the moment it says so.
  const auto marker = root_ / "listening";
  install_py("exec python3 \"$@\"");
  // The file is created before the line is printed, so if it exists when Start returns, Start has
  // waited for the recorder.
  write_recorder("import time\ntime.sleep(0.3)\nopen(r'" + marker.string() +
                 "', 'w').close()\nprint('{\"listening\": true}', flush=True)\ntime.sleep(1000)\n");
  StdoutCapture capture(root_ / "stdout.txt");
  EXPECT_EQ(start_recording(context_), "Recording started");
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(stop_recording(), "Recording stopped");
  EXPECT_TRUE(window_->events().empty());
  auto lines = lines_of(capture.text());
  EXPECT_TRUE(starting_with(lines, "Failed to parse").empty());
  // The announcement gets a diagnostic of its own and is not treated as an action that failed to
  // parse.
  EXPECT_EQ(starting_with(lines, "Recorder listening").size(), 1u);
}

TEST_F(Recording, StartDoesNotWaitForeverForARecorderThatNeverListens) {
  write_recorder("exec sleep 1000");
  // The second argument limits the wait. This recorder prints nothing, so Start answers when the
  // 200 ms are over, with the usual text.
  EXPECT_EQ(start_recording(context_, 200ms), "Recording started");
  EXPECT_EQ(stop_recording(), "Recording stopped");
  EXPECT_TRUE(child_process_ids().empty());
}

TEST_F(Recording, StopDeliversWhatTheRecorderWritesAsItEnds) {
  // As the real recorder does with text typed just before Stop: written on SIGTERM.
  install_py("exec python3 \"$@\"");
  // The handler is installed before the listening line is printed. Start returns after that line,
  // so the SIGTERM sent by Stop finds the handler in place.
  write_recorder(
      "import signal, sys, time\n"
      "def finish(*_):\n"
      "    print('{\"type\":\"typetext\",\"text\":\"last words\",\"interval\":0.05}', flush=True)\n"
      "    sys.exit(0)\n"
      "signal.signal(signal.SIGTERM, finish)\n"
      "print('{\"listening\": true}', flush=True)\n"
      "while True:\n"
      "    time.sleep(1)\n");
  EXPECT_EQ(start_recording(context_), "Recording started");
  EXPECT_EQ(stop_recording(), "Recording stopped");
  // Read without joining the run first: the last action must have been delivered by the time Stop
  // returns.
  auto actions = recorded();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], parse_json_text(R"({"type":"typetext","text":"last words","interval":0.05})").value());
  EXPECT_TRUE(child_process_ids().empty());
}

TEST_F(Recording, StartWhileARunStreamsEndsTheOldRunFirst) {
  write_recorder("echo $$ >> '" + (root_ / "pids").string() + "'\nprintf '%s\\n' '" + click_line +
                 "'\nexec sleep 1000");
  start_recording(context_);
  // Makes sure that the first run is really streaming before the second start replaces it.
  ASSERT_TRUE(wait_for_events(1));
  auto first = child_process_ids();
  ASSERT_EQ(first.size(), 1u);
  start_recording(context_);
  // One event from each recorder, as each prints a single line.
  ASSERT_TRUE(wait_for_events(2));
  auto second = child_process_ids();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(*second.begin(), *first.begin());
  // A process that had ended but was not reaped would still accept signal 0, so the failure proves
  // both.
  EXPECT_NE(::kill(*first.begin(), 0), 0);  // ended and reaped
  stop_recording();
  EXPECT_TRUE(child_process_ids().empty());
}

TEST_F(Recording, AHundredRecordAndStopCyclesLeaveNothingBehind) {
  write_recorder("printf '%s\\n' '" + click_line + "'\nexec sleep 1000");
  StdoutCapture quiet(root_ / "stdout.txt");
  // Taken before the first cycle, as the baseline for finding threads left over by a hundred runs.
  const int threads_before = testing::thread_count();
  for (int cycle = 0; cycle < 100; ++cycle) {
    const auto events_before = window_->events().size();
    start_recording(context_);
    // Every other cycle stops a live recorder; the others may stop a run before it starts.
    if (cycle % 2 == 0) {
      // Counted from the events of earlier cycles, since the window keeps them all.
      ASSERT_TRUE(wait_for_events(events_before + 1)) << "cycle " << cycle;
    }
    EXPECT_EQ(stop_recording(), "Recording stopped");
    EXPECT_TRUE(child_process_ids().empty()) << "cycle " << cycle;
  }
  // Run threads may still be finishing after Stop has returned, so they are joined before the
  // count.
  join_runs();
  EXPECT_EQ(testing::thread_count(), threads_before);
  EXPECT_TRUE(child_process_ids().empty());
}

// The recorder is found from the executable in both the build and the installed layout,
// whatever folder the program was started in; the current folder's ../python is the last
// resort (and the path a missing recorder is reported at).
TEST(RecorderLookup, FollowsTheExecutableInTheBuildAndInstalledLayouts) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "velunda-lookup-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  // Creates a recorder file with its parent folders and returns its full path, for use as an
  // expected result.
  auto place = [&](const fs::path& relative) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "# recorder";
    return root / relative;
  };
  const fs::path elsewhere = root / "home" / "somewhere";
  fs::create_directories(elsewhere);
  // No file is placed here: the last resort is returned even though it does not exist.
  const fs::path fallback = elsewhere / ".." / "python" / "recorder.py";

  const auto build = place("src/python/recorder.py");
  fs::create_directories(root / "src" / "build");
  const auto installed = place("prefix/share/velunda/python/recorder.py");
  fs::create_directories(root / "prefix" / "bin");
  // This tree has a recorder in both layouts, to show that the one of the build layout wins.
  place("both/python/recorder.py");
  place("both/share/velunda/python/recorder.py");
  fs::create_directories(root / "both" / "bin");
  fs::create_directories(root / "bare" / "bin");
  struct Case {
    const char* name;
    std::optional<fs::path> exe_folder;
    fs::path expected;
  } cases[] = {
      {"build_layout", root / "src" / "build", build},
      {"installed_layout", root / "prefix" / "bin", installed},
      {"build_layout_first", root / "both" / "bin", root / "both" / "bin" / ".." / "python" / "recorder.py"},
      {"nothing_beside_the_executable", root / "bare" / "bin", fallback},
      {"executable_unknown", std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    auto found = find_recorder_script(c.exe_folder, elsewhere);
    // Both sides are normalised because a found path may contain "..". The weak form also accepts
    // paths that do not exist, which the last two cases need.
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(c.expected)) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace velunda
