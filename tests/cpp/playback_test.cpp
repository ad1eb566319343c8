/*
 * Exercises playback from the script document to the answer and the events a window receives. Most
 * tests install a shell script named `py` that copies the program it is given, fails in a chosen
 * way or writes report lines, and then call play_script, play_actions or the command table. They
 * check the answer, the events and which program files remain in the scripts folder. The stop
 * tests start playbacks on other threads and wait until each launcher has written its process id,
 * so that there is a running group to stop. The remaining tests call helpers directly, without a
 * launcher.
 */
#include "commands/playback.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "command_fakes.hpp"
#include "commands/command_table.hpp"
#include "commands/python_runner.hpp"
#include "fake_launcher.hpp"
#include "models/codegen.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;
using testing::FakeLauncherTest;
using testing::live_group_members;
using testing::read_all;
using testing::ScopedEnv;

// The times are fixed, so generating the program again from a fresh copy gives the same text to
// compare with. The concurrency test searches the program for the name "Clicker".
AutomationScript one_click_script() {
  AutomationScript script;
  script.name = "Clicker";
  script.description = "clicks once";
  script.actions.push_back(Action{"click", Json{{"x", 10}, {"y", 20}, {"button", "left"}}});
  script.created_at = "2024-01-01T00:00:00.000Z";
  script.modified_at = "2024-01-02T00:00:00.000Z";
  script.version = "1.0.0";
  return script;
}

// The error code keeps a missing folder from throwing: it yields an empty list, just as an empty
// folder does.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
  return files;
}

class Playback : public FakeLauncherTest {
 protected:
  // A fake launcher that keeps a copy of the program and its path, then behaves as told.
  void install_recording_py(const std::string& then) {
    seen_ = root_ / "seen";
    // The copy is taken before `then` runs because the original is deleted after the run. The path
    // is written without a line feed, so reading the file back gives exactly the path.
    install_py("cp \"$1\" '" + seen_.string() + ".py'\nprintf '%s' \"$1\" > '" + seen_.string() + ".path'\n" + then);
  }
  std::string seen_program() const { return read_all(seen_.string() + ".py"); }
  fs::path seen_path() const { return read_all(seen_.string() + ".path"); }

  // A path prefix, not a file: the copy ends in ".py" and the recorded path in ".path".
  fs::path seen_;
};

TEST_F(Playback, AnswersForEachOutcome) {
  struct Case {
    const char* name;
    const char* then;
    bool ok;
    std::string answer;
  };
  // The exit status decides the outcome, not the presence of error output: a warning with status 0
  // still succeeds. Octal 351 is a lone byte E9, which is not valid UTF-8 and becomes U+FFFD. In
  // the last case the shell kills itself, leaving a signal to report and no error text.
  const Case cases[] = {
      {"success", "exit 0", true, "Playback completed successfully"},
      {"output is discarded", "echo lots of output", true, "Playback completed successfully"},
      {"warnings on stderr still succeed", "echo 'DeprecationWarning: x' >&2", true, "Playback completed successfully"},
      {"traceback", "printf 'Traceback (most recent call last):\\nValueError: bad\\n' >&2; exit 1", false,
       "Playback failed: Traceback (most recent call last):\nValueError: bad\n"},
      {"invalid UTF-8 in stderr", "printf 'caf\\351\\n' >&2; exit 2", false, "Playback failed: caf\xEF\xBF\xBD\n"},
      {"killed", "kill -9 $$", false, "Playback failed: Python was ended by signal 9 (Killed)"},
  };
  for (const auto& c : cases) {
    install_recording_py(c.then);
    auto answer = play_script(one_click_script());
    EXPECT_EQ(answer.ok(), c.ok) << c.name;
    EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.answer) << c.name;
    // The run received exactly the playback program, in a private folder, and
    // it is gone.
    EXPECT_EQ(seen_program(), generate_playback_program(one_click_script())) << c.name;
    EXPECT_EQ(seen_path().parent_path(), scripts_folder()) << c.name;
    // The match covers the whole name, so one with a "_1" suffix, as given when a name is taken,
    // would fail here.
    EXPECT_TRUE(std::regex_match(seen_path().filename().string(), std::regex(R"(automation_\d{13}\.py)")))
        << seen_path();
    EXPECT_FALSE(fs::exists(seen_path())) << c.name;
    EXPECT_TRUE(files_in(scripts_folder()).empty()) << c.name;
  }
}

// A run that started removes its program file whatever its outcome; when the launch itself fails,
// the file stays with its full text.
TEST_F(Playback, LaunchFailureLeavesTheProgramFile) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string answer;
  };
  const Case cases[] = {
      {"no py anywhere", [] {}, "Failed to execute script: program not found"},
      {"py cannot start",
       [&] {
         // Here `py` is found and is executable, but its interpreter does not exist. The system
         // then reports error 2 for the start, which has to read differently from a search that
         // finds no `py`.
         std::ofstream(bin_ / "py") << "#!/nonexistent/interpreter\n";
         fs::permissions(bin_ / "py", fs::perms::owner_all);
       },
       "Failed to execute script: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // The file left by the previous case has to go, or the count of one below would be wrong.
    fs::remove_all(scripts_folder());
    std::error_code ec;
    fs::remove(bin_ / "py", ec);
    c.prepare();
    auto answer = play_script(one_click_script());
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.answer) << c.name;
    auto left = files_in(scripts_folder());
    ASSERT_EQ(left.size(), 1u) << c.name;
    EXPECT_EQ(read_all(left[0]), generate_playback_program(one_click_script())) << c.name;
  }
}

TEST_F(Playback, WriteFailureStartsNothing) {
  install_recording_py("exit 0");
  // Both variables have to change, since the fixture points each of them at a usable folder. The
  // two objects go out of scope before TearDown and put the fixture's values back first, so the
  // nested restores unwind in the right order.
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", (root_ / "missing folder").string());
  auto answer = play_script(one_click_script());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to write script: No such file or directory (os error 2)");
  // The launcher's first act is to make this copy, so its absence shows that it was not started.
  EXPECT_FALSE(fs::exists(seen_.string() + ".py"));
}

TEST_F(Playback, PlayActionsWrapsTheActionsInAQuickPlaybackDocument) {
  install_recording_py("exit 0");
  auto answer = play_actions({});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Playback completed successfully");
  std::string program = seen_program();
  // rfind with position 0 tests for a prefix. The comparison stops at "Generated: " because the
  // time after it changes from run to run.
  EXPECT_EQ(program.rfind("# Quick Playback\n# Temporary script for immediate playback\n# Generated: ", 0), 0u)
      << program;
  // An empty list of actions is valid, and the program then needs a `pass` to have a body.
  EXPECT_NE(program.find("    pass  # No actions recorded\n"), std::string::npos) << program;

  std::vector<Action> actions = {Action{"wait", Json{{"duration", 0.5}}}, Action{"comment", Json{{"text", "second"}}}};
  auto wrapped = quick_playback_script(actions);
  EXPECT_EQ(wrapped.name, "Quick Playback");
  EXPECT_EQ(wrapped.description, "Temporary script for immediate playback");
  EXPECT_EQ(wrapped.version, "1.0.0");
  ASSERT_EQ(wrapped.actions.size(), 2u);
  // The type is written first, followed by the action's own fields.
  EXPECT_EQ(action_to_compact_text(wrapped.actions[1]), R"({"type":"comment","text":"second"})");
  // The fraction is absent or has 3, 6 or 9 digits, and the offset is spelled "+00:00", not "Z".
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  EXPECT_TRUE(std::regex_match(wrapped.created_at, rfc3339)) << wrapped.created_at;
  EXPECT_TRUE(std::regex_match(wrapped.modified_at, rfc3339)) << wrapped.modified_at;
  // The first 19 characters run from the year to the second at fixed width, so comparing them as
  // text compares the times.
  EXPECT_LE(wrapped.created_at.substr(0, 19), wrapped.modified_at.substr(0, 19));
}

// Steps are counted from 0 in the argument and from 1 in the text, so index 1 reads "Step 2". The
// heading takes the last line that is not empty, then comes a blank line and the whole original
// text.
TEST(FailedStep, IsNamedByTheStepThatStartedLast) {
  const std::vector<Action> actions = {Action{"wait", Json{{"duration", 1}}}, Action{"keypress", Json{{"key", ""}}},
                                       Action{"made_up", Json::object()}};
  // Ends in an empty line on purpose: the heading must come from the last line with text in it.
  const std::string traceback =
      "Traceback (most recent call last):\n"
      "  File \"automation_1.py\", line 16, in main\n"
      "    press_key('')\n"
      "pevrin_windows._keys.UnknownKeyError: Unknown key name: ''\n\n";
  struct Case {
    const char* name;
    std::optional<std::size_t> step;
    std::string expected;
  };
  // Without a step, or with index 7 when there are three actions, the text comes back unchanged.
  // When the last line already starts with "Step 2 (Key Press): ", it is used as the heading as it
  // stands, without a second prefix.
  const Case cases[] = {
      {"the step and Python's last line above the whole text", 1,
       "Step 2 (Key Press): pevrin_windows._keys.UnknownKeyError: Unknown key name: ''\n\n" + traceback},
      {"an operation the catalog does not know is named by its id", 2,
       "Step 3 (made_up): pevrin_windows._keys.UnknownKeyError: Unknown key name: ''\n\n" + traceback},
      {"before the first step", std::nullopt, traceback},
      {"a step that names itself is not named twice", 1,
       "Step 2 (Key Press): the target was not found on screen\n\nStep 2 (Key Press): the target was not found on "
       "screen\n"},
      {"a step the script does not have", 7, traceback},
  };
  for (const auto& c : cases) {
    // The input is chosen by the start of the case's name, so renaming that case would silently
    // give it the traceback instead.
    std::string text = std::string(c.name).starts_with("a step that names itself")
                           ? "Step 2 (Key Press): the target was not found on screen\n"
                           : traceback;
    EXPECT_EQ(name_failed_step(text, c.step, actions), c.expected) << c.name;
  }
}

TEST_F(Playback, AFailureOfARealRunNamesItsStep) {
  // This launcher runs python3 with the source tree's own package, so the step number comes from a
  // real program's reports and not from a scripted one.
  install_py("PYTHONPATH='" VELUNDA_SOURCE_DIR "/python' exec python3 \"$@\"");
  AutomationScript script = one_click_script();
  script.actions = {Action{"wait", Json{{"duration", 0}}},
                    Action{"custom", Json{{"code", "x = 1\nraise ValueError('bad value')"}}}};
  auto answer = play_script(script);
  ASSERT_FALSE(answer.ok());
  // Only the beginning is compared, because the traceback that follows names a program file whose
  // name differs in each run.
  EXPECT_EQ(answer.error().rfind("Playback failed: Step 2 (Custom): ValueError: bad value\n\nTraceback", 0), 0u)
      << answer.error();
}

TEST(Rfc3339Utc, FractionDigitsAsTheClockValueNeeds) {
  struct Case {
    std::int64_t nanoseconds;
    const char* text;
  };
  // The fraction uses the fewest of 0, 3, 6 or 9 digits that lose nothing: 120,000,000 ns gives
  // ".120", 123,456,000 gives ".123456" and a single nanosecond needs all nine. The last case
  // falls on 29 February 2000, a leap day because 2000 is divisible by 400.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1'700'000'000'000'000'000, "2023-11-14T22:13:20+00:00"},
      {1'700'000'000'120'000'000, "2023-11-14T22:13:20.120+00:00"},
      {1'700'000'000'123'456'000, "2023-11-14T22:13:20.123456+00:00"},
      {1'700'000'000'000'000'001, "2023-11-14T22:13:20.000000001+00:00"},
      {951'782'400'500'000'000, "2000-02-29T00:00:00.500+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.nanoseconds), c.text) << c.nanoseconds;
}

TEST_F(Playback, ProgramFileNameIsMadeUniqueWhenTaken) {
  const fs::path folder = root_;
  // With the plain name and "_1" both taken, the new file must get "_2" and leave the existing
  // files as they are.
  std::ofstream(folder / "automation_1700000000123.py") << "someone else's";
  std::ofstream(folder / "automation_1700000000123_1.py") << "another";
  auto file = RunFile::create(folder, "automation_1700000000123", "print('mine')\n");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->path().filename(), "automation_1700000000123_2.py");
  EXPECT_EQ(read_all(file->path()), "print('mine')\n");
  EXPECT_EQ(read_all(folder / "automation_1700000000123.py"), "someone else's");

  // A link planted under the name is not followed; the next free name is used.
  fs::create_symlink(root_ / "target.py", folder / "automation_5.py");
  // The link's target does not exist, so a check that follows links would take the name for free,
  // and writing through it would create target.py.
  auto second = RunFile::create(folder, "automation_5", "x");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->path().filename(), "automation_5_1.py");
  EXPECT_FALSE(fs::exists(root_ / "target.py"));
}

TEST_F(Playback, ConcurrentPlaybacksEachRunTheirOwnFile) {
  // Each run checks that its file is the program it expects, waits so the runs overlap,
  // and reports its file name.
  install_py("grep -q Clicker \"$1\" || exit 3\nsleep 0.3\nprintf '%s\\n' \"$1\" >&2\nexit 4");
  // Each thread writes only its own element and the vector does not grow, so no lock is needed;
  // the joins come before the answers are read.
  std::vector<std::string> answers(4);
  std::vector<std::thread> threads;
  for (auto& answer : answers)
    threads.emplace_back([&answer] {
      auto result = play_script(one_click_script());
      answer = result.ok() ? *result : result.error();
    });
  for (auto& t : threads) t.join();
  // Status 4 makes each run fail so that its error output, the file's path, becomes part of the
  // answer. Four different answers therefore mean four different files.
  std::set<std::string> distinct;
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.rfind("Playback failed: ", 0), 0u) << answer;
    distinct.insert(answer);
  }
  EXPECT_EQ(distinct.size(), answers.size());
  EXPECT_TRUE(files_in(scripts_folder()).empty());
}

// Playbacks run on threads of their own, as on the executor's workers.
class StoppedPlayback : public Playback {
 protected:
  // Each fake launcher writes its process id into a file named for it before
  // `then`.
  void install_started_py(const std::string& then) {
    started_ = root_ / "started";
    fs::create_directories(started_);
    // The second `$$` stands outside the quotes, so the shell expands it and the file's name is
    // the process id.
    install_py("echo $$ > '" + started_.string() + "/'$$\n" + then);
  }

  std::future<std::string> start_playback() {
    // The async policy forces a new thread. A deferred call would not start until get(), leaving
    // nothing for the test to wait for or stop.
    return std::async(std::launch::async, [] {
      auto answer = play_script(one_click_script());
      return answer.ok() ? *answer : answer.error();
    });
  }

  // The launchers' process ids, once `count` of them have started (each is its
  // own group).
  std::vector<int> wait_for_started(std::size_t count) {
    // On a timeout the ids found so far are returned, so the caller's check of the count reports
    // the failure instead of the test hanging here.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::vector<int> pids;
      for (const auto& entry : fs::directory_iterator(started_))
        if (fs::file_size(entry.path()) > 0) pids.push_back(std::stoi(entry.path().filename().string()));
      if (pids.size() >= count || std::chrono::steady_clock::now() > deadline) return pids;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  fs::path started_;
};

TEST_F(StoppedPlayback, StopEndsTheWholeGroupAndAnswersPlaybackStopped) {
  struct Case {
    const char* name;
    const char* then;
  };
  // A signal that a shell ignores stays ignored in the programs it starts, so after `trap '' TERM`
  // the sleep survives SIGTERM too. The sleeps last ten minutes, so only the stop can end a case
  // early.
  const Case cases[] = {
      {"never ends", "sleep 600"},
      {"ignores SIGTERM itself", "trap '' TERM\nsleep 600"},
      // The child keeps the output pipes open, so only SIGKILL lets the run
      // end.
      {"child ignores SIGTERM", "(trap '' TERM; sleep 600) &\nwait"},
      // The child has let go of the output: the run ends with SIGTERM, the
      // child must go too.
      {"child without output ignores SIGTERM", "(trap '' TERM; exec sleep 600 >/dev/null 2>&1) &\nexec sleep 600"},
  };
  for (const auto& c : cases) {
    // Process ids from the previous case would otherwise satisfy the wait below before this
    // launcher has started.
    fs::remove_all(root_ / "started");
    install_started_py(c.then);
    auto playback = start_playback();
    auto started = wait_for_started(1);
    ASSERT_EQ(started.size(), 1u) << c.name;

    // The result is the number of playbacks stopped.
    EXPECT_EQ(stop_playback(), 1u) << c.name;
    // stop_playback returns once the run is over: its processes gone, its file
    // removed.
    EXPECT_TRUE(live_group_members(started[0]).empty()) << c.name;
    EXPECT_TRUE(files_in(scripts_folder()).empty()) << c.name;
    EXPECT_EQ(playback.get(), "Playback stopped") << c.name;
  }
}

TEST_F(StoppedPlayback, StopWithNothingRunningAnswersZero) {
  // Tried directly and then through the command table, where the count becomes a JSON number.
  EXPECT_EQ(stop_playback(), 0u);
  auto answer = dispatch_command("stop_playback", Json::object(), CommandContext{});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json(0));

  // A finished playback is not stopped afterwards, nor counted.
  install_started_py("exit 0");
  EXPECT_EQ(start_playback().get(), "Playback completed successfully");
  EXPECT_EQ(stop_playback(), 0u);
}

TEST_F(StoppedPlayback, TwoPlaybacksAreStoppedAtOnce) {
  install_started_py("(trap '' TERM; sleep 600) &\nwait");
  auto first = start_playback();
  auto second = start_playback();
  // Both launchers must be up before the stop, or its count could fall short of 2.
  auto started = wait_for_started(2);
  ASSERT_EQ(started.size(), 2u);

  auto answer = dispatch_command("stop_playback", Json::object(), CommandContext{});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json(2));
  EXPECT_EQ(first.get(), "Playback stopped");
  EXPECT_EQ(second.get(), "Playback stopped");
  for (int group : started) EXPECT_TRUE(live_group_members(group).empty()) << group;
  EXPECT_TRUE(files_in(scripts_folder()).empty());
  EXPECT_TRUE(testing::child_process_ids().empty());
}

TEST_F(StoppedPlayback, TheShellIsToldWhileAPlaybackCommandRuns) {
  // The callback runs on the playback's side while the test reads `told`, so both take this mutex.
  std::mutex mutex;
  std::vector<bool> told;
  CommandContext context;
  context.playback_activity = [&](bool running) {
    std::lock_guard lock(mutex);
    told.push_back(running);
  };
  const Json script = script_to_json(one_click_script());
  struct Case {
    const char* name;
    const char* command;
    Json args;
    std::vector<bool> told;
  };
  // A command that starts reports true and later false. Arguments that do not decode must produce
  // no report at all, not even a matching pair.
  const Case cases[] = {
      {"script", "play_script", Json{{"script", script}}, {true, false}},
      {"actions", "play_actions", Json{{"actions", Json::array()}}, {true, false}},
      {"arguments that do not decode start nothing", "play_script", Json{{"script", 5}}, {}},
  };
  for (const auto& c : cases) {
    install_started_py("sleep 600");
    // Installing creates the folder but does not empty it, so ids of earlier cases are cleared
    // here. It has to follow the install, which sets `started_`.
    fs::remove_all(started_);
    fs::create_directories(started_);
    told.clear();
    auto playback = std::async(std::launch::async, [&] { return dispatch_command(c.command, c.args, context); });
    // A command whose arguments are refused starts no launcher, and waiting for one would use up
    // the full 20 seconds.
    if (!c.told.empty()) {
      ASSERT_EQ(wait_for_started(1).size(), 1u) << c.name;
      // The lock ends with this block, before the stop, because the callback needs the same mutex
      // to record false.
      std::lock_guard lock(mutex);
      EXPECT_EQ(told, std::vector<bool>{true}) << c.name;
    }
    stop_playback();
    (void)playback.get();
    // The command has returned by now, so the final false must already be in the list.
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, c.told) << c.name;
  }
}

// The fake launcher writes report lines to the descriptor named in the
// environment, as the playback program does; each valid index becomes one
// event, in order.
TEST_F(Playback, StepReportsBecomeEventsOfTheCallingWindow) {
  struct Case {
    const char* name;
    const char* writes;  // printf format written to the report descriptor
    std::vector<std::size_t> indices;
  };
  // With three steps the valid indices are 0 to 2, so in the third case "3", "x", "-1", the empty
  // line and " 1" are dropped and {0, 2} remains. The second case closes the first printf and
  // opens another after a pause, so "1" and its line feed arrive in separate writes and must be
  // joined.
  const Case cases[] = {
      {"every step", "0\\n1\\n2\\n", {0, 1, 2}},
      {"a line split across writes", "0\\n1' >&3; sleep 0.1; printf '\\n2\\n", {0, 1, 2}},
      {"out of range and garbage ignored", "0\\n3\\nx\\n-1\\n\\n 1\\n2\\n", {0, 2}},
      {"a last line without a line feed is not a report", "0\\n1", {0}},
  };
  AutomationScript script = one_click_script();
  // Copies the single click until there are three steps, which is the count each event must carry.
  script.actions.resize(3, script.actions[0]);
  for (const auto& c : cases) {
    // Through /proc: the shell's own redirections take only one-digit
    // descriptors.
    install_py(std::string("exec 3>/proc/self/fd/$VELUNDA_STEP_FD\nprintf '") + c.writes + "' >&3");
    auto window = std::make_shared<testing::FakeWindow>();
    CommandContext context;
    context.window = window;
    auto answer = dispatch_command("play_script", Json{{"script", script_to_json(script)}}, context);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    std::vector<std::size_t> indices;
    // The events are read as soon as the command returns, so reports must all be delivered before
    // it answers.
    for (const auto& [event, payload] : window->events()) {
      EXPECT_EQ(event, "playback-step") << c.name;
      EXPECT_EQ(payload.at("count"), Json(3)) << c.name;
      indices.push_back(payload.at("index").get<std::size_t>());
    }
    EXPECT_EQ(indices, c.indices) << c.name;
  }
}

// A note line ("note " and its text) on the report descriptor becomes a "playback-note" of
// the step that started last; one before any step, or not UTF-8, is dropped.
TEST_F(Playback, NotesBecomeEventsOfTheStepThatRuns) {
  AutomationScript script = one_click_script();
  script.actions.resize(2, script.actions[0]);
  // "note early" comes before any step and is dropped. Steps 0 and 1 follow, so the next note
  // belongs to index 1; the last note holds the byte FF, which is not UTF-8, and is dropped.
  install_py(
      "exec 3>/proc/self/fd/$VELUNDA_STEP_FD\n"
      "printf 'note early\\n0\\n1\\nnote the target was not found on screen; clicked (1, 2)\\nnote \\377\\n' >&3");
  auto window = std::make_shared<testing::FakeWindow>();
  CommandContext context;
  context.window = window;
  auto answer = dispatch_command("play_script", Json{{"script", script_to_json(script)}}, context);
  ASSERT_TRUE(answer.ok()) << answer.error();
  std::vector<std::pair<std::string, Json>> expected = {
      {"playback-step", Json{{"index", 0}, {"count", 2}}},
      {"playback-step", Json{{"index", 1}, {"count", 2}}},
      {"playback-note", Json{{"index", 1}, {"text", "the target was not found on screen; clicked (1, 2)"}}},
  };
  // The whole list is compared, so a dropped note that slipped through, or a change of order,
  // fails the test.
  EXPECT_EQ(window->events(), expected);
}

// A step whose value is not of its field's kind is refused before anything runs.
TEST_F(Playback, StepOfTheWrongKindIsRefusedBeforeAnythingRuns) {
  install_recording_py("exit 0");
  AutomationScript script = one_click_script();
  // The duration is text containing Python code, which would be executed if it were pasted into
  // the program as a number. It is the second action, hence "Step 2".
  script.actions.push_back(Action{"wait", Json{{"duration", "0) or __import__('os').system('true') or (0"}}});
  auto answer = play_script(script);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Playback failed: Step 2 (Wait): duration must be a number");
  // If the launcher did not run, there is no recorded path; seen_path() is then empty, and an
  // empty path does not exist.
  EXPECT_FALSE(fs::exists(seen_path())) << "nothing may run";
}

// Playback keeps the end of the output, enough for its error text, however much the
// program prints.
TEST_F(Playback, KeepsOnlyTheEndOfALongOutput) {
  // Eight million bytes go to each stream, far more than a pipe holds, so both must be read while
  // the program runs or it would block. The answer must stay below 200,000 bytes and still end
  // with the final error line.
  install_py(
      "head -c 8000000 /dev/zero | tr '\\0' x\n"
      "head -c 8000000 /dev/zero | tr '\\0' y >&2\n"
      "echo >&2\necho 'ValueError: the end' >&2\nexit 1");
  auto answer = play_script(one_click_script());
  ASSERT_FALSE(answer.ok());
  EXPECT_LT(answer.error().size(), 200'000u);
  const std::string& text = answer.error();
  EXPECT_TRUE(text.ends_with("ValueError: the end\n")) << text.substr(text.size() > 100 ? text.size() - 100 : 0);
}

}  // namespace
}  // namespace velunda
