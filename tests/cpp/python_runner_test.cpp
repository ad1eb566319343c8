/*
 * Tests how Python programs are run through a launcher named `py` that is looked up on PATH, and
 * where temporary scripts are kept. Most tests install a small shell script as `py`, call
 * run_python, and compare the exit code, the signal and the two captured streams. A result is ok
 * once the process has started, whatever exit code it ends with; an error text means that the
 * launch itself failed. The remaining tests cover get_python_info, the private script folder, and
 * start_python, where the caller reads the pipes and ends the process.
 */
#include "commands/python_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "fake_launcher.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;
using testing::FakeLauncherTest;
using testing::ScopedEnv;

// Adds nothing of its own: it gives the suite its name, while root_, bin_ and runtime_ come from
// the base fixture.
class PythonRunner : public FakeLauncherTest {};

TEST_F(PythonRunner, ArgumentsArriveAsSeparateTextsUnchanged) {
  // Each argument printed NUL-terminated, so spaces, quotes and line feeds show up as sent.
  install_py("for a in \"$@\"; do printf '%s\\0' \"$a\"; done");
  // A launch through a shell command line would expand $HOME and *, fold the double spaces and
  // lose the empty argument.
  std::vector<std::string> args = {"-c", "print('a b')\nprint(\"x\")", "", "  two  spaces ", "$HOME", "*", "ü"};
  auto out = run_python(args);
  ASSERT_TRUE(out.ok()) << out.error();
  std::string expected;
  // Adding the character '\0' appends a real NUL, so the empty argument adds exactly one byte and
  // a dropped argument would change the length.
  for (const auto& a : args) expected += a + '\0';
  EXPECT_EQ(out->stdout_bytes, expected);
  EXPECT_EQ(out->exit_code, 0u);
}

TEST_F(PythonRunner, ExitCodesAndStandardErrorAreReported) {
  struct Case {
    const char* name;
    const char* body;
    std::uint32_t exit_code;
    const char* stdout_bytes;
    const char* stderr_bytes;
  };
  const Case cases[] = {
      {"success", "echo out; exit 0", 0, "out\n", ""},
      {"warning on stderr still succeeds", "echo warn >&2", 0, "", "warn\n"},
      {"exception", "echo 'Traceback: boom' >&2; exit 1", 1, "", "Traceback: boom\n"},
      {"large code", "exit 255", 255, "", ""},
  };
  for (const auto& c : cases) {
    install_py(c.body);
    auto out = run_python({"x.py"});
    // A non-zero exit is no launch error: the case with exit code 1 must come back ok too.
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    EXPECT_EQ(out->exit_code, c.exit_code) << c.name;
    EXPECT_EQ(out->stdout_bytes, c.stdout_bytes) << c.name;
    EXPECT_EQ(out->stderr_bytes, c.stderr_bytes) << c.name;
    // Zero means that the process ended by itself and not by a signal.
    EXPECT_EQ(out->term_signal, 0) << c.name;
  }
}

TEST_F(PythonRunner, KilledProcessNeverReadsAsSuccess) {
  // $$ is the shell's own process id, so the fake launcher kills itself and leaves no exit code
  // behind.
  install_py("echo partial >&2; kill -9 $$");
  auto out = run_python({});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->term_signal, 9);
  // The signal is folded into the exit code as shells do it, 128 + 9 = 137, so a check for zero
  // cannot mistake it for success.
  EXPECT_EQ(out->exit_code, 137u);
  // The captured standard error comes first, then a sentence that names the signal.
  EXPECT_EQ(failure_text(*out), "partial\nPython was ended by signal 9 (Killed)");
}

TEST_F(PythonRunner, ManyMegabytesOnStandardErrorBeforeStandardOutputDoNotDeadlock) {
  // Far beyond a pipe's 64 KiB buffer on each stream, stderr written completely first.
  install_py(
      "head -c 6000000 /dev/zero | tr '\\0' e >&2\n"
      "head -c 3000000 /dev/zero | tr '\\0' o\n"
      "echo end >&2");
  // A reader that drained standard output to its end first would hang here: the child blocks on
  // the full stderr pipe and never gets to write or close the other one.
  auto out = run_python({});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->exit_code, 0u);
  EXPECT_EQ(out->stdout_bytes, std::string(3000000, 'o'));
  EXPECT_EQ(out->stderr_bytes, std::string(6000000, 'e') + "end\n");
}

TEST_F(PythonRunner, StandardInputIsAtEndOfFileAtOnce) {
  // Our own standard input becomes a pipe that never ends, so a child that inherited it
  // would wait: `timeout` then reports 124 instead of cat's 0.
  int never_ends[2];
  // The write end stays open in this process and nothing is written to it, so a read from the pipe
  // would block and not report end of file.
  ASSERT_EQ(::pipe(never_ends), 0);
  int saved_stdin = ::dup(0);
  ::dup2(never_ends[0], 0);
  // At end of file `cat` exits 0 and `read` returns 1, which gives "read 1"; a child left waiting
  // would print 124 for both after five seconds each.
  install_py("timeout 5 cat; echo \"cat $?\"; timeout 5 sh -c 'read line' && echo line || echo \"read $?\"");
  auto out = run_python({});
  ::dup2(saved_stdin, 0);
  for (int fd : {saved_stdin, never_ends[0], never_ends[1]}) ::close(fd);
  // Checked after standard input is back in place, because a failing ASSERT leaves the test at
  // once and later tests would keep the pipe.
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->stdout_bytes, "cat 0\nread 1\n");
}

TEST_F(PythonRunner, EnvironmentIsInheritedAndWorkingFolderIsOurs) {
  ScopedEnv marker("VELUNDA_RUNNER_MARKER", "inherited value");
  install_py("printf '%s|%s' \"$VELUNDA_RUNNER_MARKER\" \"$PWD\"");
  auto out = run_python({});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->stdout_bytes, "inherited value|" + fs::current_path().string());
}

TEST_F(PythonRunner, LauncherIsMissing) {
  struct Case {
    const char* name;
    std::optional<std::string> path;
  };
  // Empty, relative and "." entries all mean the current folder, which holds a py here.
  const fs::path cwd_before = fs::current_path();
  std::ofstream(root_ / "py") << "#!/bin/sh\necho planted\n";
  ::chmod((root_ / "py").c_str(), 0755);
  fs::current_path(root_);
  // The third PATH splits at its colons into "", ".", "", "bin" and "./", five entries of which
  // none is absolute.
  const Case cases[] = {
      {"PATH unset", std::nullopt},
      {"PATH empty", ""},
      {"empty and relative entries", ":.::bin:./"},
      {"folders without py", "/nonexistent-velunda-folder:" + (root_ / "run time").string()},
  };
  for (const auto& c : cases) {
    // Lasts for one round, so each case starts from the PATH that was set before.
    ScopedEnv path("PATH", c.path);
    EXPECT_EQ(find_python_launcher(), std::nullopt) << c.name;
    auto out = run_python({"--version"});
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), "program not found") << c.name;
  }
  fs::current_path(cwd_before);
}

TEST_F(PythonRunner, LookupSkipsFilesThatCannotRunAndTakesTheFirstFolderThatHasOne) {
  fs::create_directories(root_ / "second");
  std::ofstream(root_ / "second" / "py") << "#!/bin/sh\necho second\n";
  ::chmod((root_ / "second" / "py").c_str(), 0755);
  fs::create_directories(root_ / "first" / "py");  // a folder named py is no program
  install_py("echo not executable", false);
  // The first folder holds a directory named py and the second a file without execute permission;
  // both must be passed over for the third.
  ScopedEnv path("PATH", (root_ / "first").string() + ":" + bin_.string() + ":" + (root_ / "second").string());
  auto out = run_python({});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->stdout_bytes, "second\n");
}

TEST_F(PythonRunner, LaunchFailureCarriesTheSystemReason) {
  // The file itself exists and is executable, but the interpreter named in its first line is
  // missing, so the system refuses with ENOENT, number 2. The lookup had succeeded, hence a text
  // other than "program not found".
  std::ofstream(bin_ / "py") << "#!/nonexistent/interpreter\n";
  ::chmod((bin_ / "py").c_str(), 0755);
  auto out = run_python({});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "No such file or directory (os error 2)");
}

TEST_F(PythonRunner, InvalidUtf8OnStandardErrorIsDecodedWithReplacements) {
  // Octal 374 and 377 are the bytes 0xFC and 0xFF, which cannot occur in UTF-8; each turns into
  // one U+FFFD, the bytes EF BF BD.
  install_py("printf 'Fehler: Datei \\374ber \\377\\n' >&2; exit 1");
  auto out = run_python({});
  ASSERT_TRUE(out.ok()) << out.error();
  // The literal is split because a hex escape takes every hex digit that follows: "\xBDber" would
  // swallow the b and the e.
  EXPECT_EQ(failure_text(*out),
            "Fehler: Datei \xEF\xBF\xBD"
            "ber \xEF\xBF\xBD\n");
}

TEST_F(PythonRunner, PythonInfo) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    bool available;
    bool installed;
  };
  // "available" tells that a launcher could be run, even one that exits with 103;
  // "pevrin_installed" needs the import to exit with 0.
  const Case cases[] = {
      {"no launcher", std::nullopt, false, false},
      {"launcher without Python", "echo 'No installed Python found!' >&2; exit 103", true, false},
      {"package missing",
       "[ \"$1\" = --version ] && { echo Python 3.11; exit 0; }\necho ModuleNotFoundError >&2; exit 1", true, false},
      {"package importable",
       "[ \"$1\" = -c ] && [ \"$2\" = 'import pevrin_windows' ] && exit 0\n[ \"$1\" = --version ] && exit 0\nexit 9",
       true, true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // Clears the launcher of the round before, so that a case without a body really has none.
    fs::remove(bin_ / "py", ec);
    if (c.body) install_py(*c.body);
    Json expected = {{"available", c.available}, {"pevrin_installed", c.installed}};
    EXPECT_EQ(get_python_info().dump(), expected.dump()) << c.name;
  }
}

TEST_F(PythonRunner, PrivateTempFolderUnderTheRuntimeFolder) {
  auto folder = private_temp_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, scripts_folder());
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Longer than the second text on purpose: without truncation its tail would still follow the 7
  // bytes of "second\n".
  auto path = write_temp_script("pick_position.py", "first version, longer\n");
  ASSERT_TRUE(path.ok()) << path.error();
  path = write_temp_script("pick_position.py", "second\n");  // truncates
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, scripts_folder() / "pick_position.py");
  EXPECT_EQ(testing::read_all(*path), "second\n");
}

TEST_F(PythonRunner, RuntimeFolderThatIsNotPrivateIsNotUsed) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"runtime folder open to others", [&] { fs::permissions(runtime_, fs::perms::all); }},
      {"our subfolder open to others",
       [&] {
         fs::create_directories(scripts_folder());
         fs::permissions(scripts_folder(), fs::perms::all);
       }},
      {"our subfolder is a link elsewhere",
       [&] {
         fs::create_directories(root_ / "elsewhere");
         fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(root_ / "elsewhere", scripts_folder());
       }},
  };
  // The replacement folder is made under TMPDIR, so pointing it at root_ lets the test check where
  // it lands.
  ScopedEnv tmpdir("TMPDIR", root_.string());
  for (const auto& c : cases) {
    // Undoes the case before. For a link, remove_all deletes the link itself and not the folder it
    // points to.
    fs::remove_all(scripts_folder());
    fs::permissions(runtime_, fs::perms::owner_all);
    c.prepare();
    auto folder = private_temp_folder();
    ASSERT_TRUE(folder.ok()) << c.name << ": " << folder.error();
    EXPECT_EQ(folder->parent_path(), root_) << c.name;
    EXPECT_EQ(folder->filename().string().rfind("velunda-", 0), 0u) << c.name;
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place would fail the directory check
    // below.
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
  }
}

TEST_F(PythonRunner, ScriptPathWithSpacesRunsAsOneArgument) {
  // A path split at its space would arrive as two arguments and end with exit code 2.
  install_py("[ \"$#\" = 1 ] || exit 2\nexec /bin/sh \"$1\"");
  auto path = write_temp_script("spaced script.py", "echo ran from $0\n");
  ASSERT_TRUE(path.ok()) << path.error();
  auto out = run_python({path->string()});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->exit_code, 0u);
  EXPECT_EQ(out->stdout_bytes, "ran from " + path->string() + "\n");
}

TEST_F(PythonRunner, StartedProcessStreamsAndTerminates) {
  // `exec` lets sleep take over the shell's process; a separate child could survive the shell and
  // hold the pipes open.
  install_py("echo ready; echo note >&2; exec sleep 30");
  auto process = start_python({"recorder.py"});
  ASSERT_TRUE(process.ok()) << process.error();
  char buffer[16] = {};
  ASSERT_EQ(::read((*process)->stdout_fd(), buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "ready\n");
  ASSERT_EQ(::read((*process)->stderr_fd(), buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "note\n");
  (*process)->terminate();
  // Zero is end of file, reached once no process holds the write end any more.
  EXPECT_EQ(::read((*process)->stdout_fd(), buffer, 1), 0);  // the process and its pipe end are gone
  (*process)->terminate();                                   // a second call is harmless
}

}  // namespace
}  // namespace velunda
