#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "command_fakes.hpp"
#include "commands/command_table.hpp"
#include "commands/data.hpp"
#include "commands/save_copies.hpp"
#include "commands/script_files.hpp"
#include "commands/unique_fd.hpp"
#include "models/codegen.hpp"

extern std::atomic<int> umask_calls;

namespace velunda {
namespace {

namespace fs = std::filesystem;

class ScriptFiles : public ::testing::Test {
 protected:
  fs::path folder = fs::temp_directory_path() / ("velunda-files-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Copies kept during in-place saves go to the state folder: the test's own.
  const char* old_state = std::getenv("XDG_STATE_HOME");
  std::string saved_state = old_state ? old_state : "";
  void SetUp() override {
    fs::create_directories(folder);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
  }
  void TearDown() override {
    if (old_state)
      ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    ::chmod(folder.c_str(), 0755);
    fs::remove_all(folder);
  }

  fs::path saves() const { return folder / "state" / "velunda" / "saves"; }
  std::size_t entries(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(path) ? std::size_t(std::distance(fs::directory_iterator(path, ec), fs::directory_iterator{}))
                            : 0;
  }

  // Runs `work` in a child process, as an ordinary user when the test runs as root (who may
  // write anything), with the state folder given to that user; answers the child's text, or
  // "killed by signal N".
  std::string in_child(const std::function<std::string()>& work, bool as_user) {
    if (as_user && ::geteuid() == 0) {
      fs::create_directories(folder / "state" / "velunda");
      for (const auto& path : {folder / "state", folder / "state" / "velunda"})
        EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    auto answer = velunda::testing::run_in_child([&] {
      if (as_user && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      return work();
    });
    last_child = answer.pid;
    if (WIFSIGNALED(answer.status)) return "killed by signal " + std::to_string(WTERMSIG(answer.status));
    return answer.text;
  }
  pid_t last_child = 0;

  // In a child: files may grow to `limit` bytes; past it a write fails (`survive`) or the
  // process is killed there, as a kill in the middle of a save would.
  static void limit_file_size(rlim_t limit, bool survive) {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    std::signal(SIGXFSZ, survive ? SIG_IGN : SIG_DFL);
    rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  AutomationScript script{"Mine", "desc", {Action{"wait", Json{{"duration", 1.0}}}}, "c", "m", "1.0.0"};
};

TEST_F(ScriptFiles, SaveReplacesTheWholeFileAndLoadReadsItBack) {
  auto path = folder / "s.json";
  write(path, std::string(10000, 'x'));
  auto saved = save_script(script, path.string());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, path.string());
  std::string text = read(path);
  EXPECT_EQ(text, script_to_text(script));
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  auto loaded = load_script(path.string());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(script_to_text(*loaded), text);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

TEST_F(ScriptFiles, FailedSaveKeepsTheExistingFile) {
  auto path = folder / "keep.json";
  write(path, "old contents");
  // A file size limit makes the write fail midway, for root as well.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  script.description = std::string(1000, 'd');
  auto saved = save_script(script, path.string());
  auto exported = export_python(script, path.string());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to write file: File too large (os error 27)");
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), "Failed to write Python file: File too large (os error 27)");
  EXPECT_EQ(read(path), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

TEST_F(ScriptFiles, Errors) {
  EXPECT_EQ(save_script(script, std::nullopt).error(), "No path provided");
  EXPECT_EQ(save_script(script, (folder / "missing" / "s.json").string()).error(),
            "Failed to write file: No such file or directory (os error 2)");
  EXPECT_EQ(export_python(script, (folder / "missing" / "s.py").string()).error(),
            "Failed to write Python file: No such file or directory (os error 2)");
  EXPECT_EQ(load_script((folder / "none.json").string()).error(),
            "Failed to read file: No such file or directory (os error 2)");

  write(folder / "latin1.json", "{\"name\": \"caf\xE9\"}");
  EXPECT_EQ(load_script((folder / "latin1.json").string()).error(),
            "Failed to read file: stream did not contain valid UTF-8");
  write(folder / "empty.json", "");
  EXPECT_EQ(load_script((folder / "empty.json").string()).error(),
            "Failed to parse script: EOF while parsing a value at line 1 column 0");
  write(folder / "bom.json", "\xEF\xBB\xBF" + script_to_text(script));
  EXPECT_EQ(load_script((folder / "bom.json").string()).error(),
            "Failed to parse script: expected value at line 1 column 1");
}

TEST_F(ScriptFiles, ExportWritesExactlyTheGeneratedProgram) {
  auto path = folder / "out.py";
  auto exported = export_python(script, path.string());
  ASSERT_TRUE(exported.ok()) << exported.error();
  EXPECT_EQ(read(path), generate_python_code(script));
  EXPECT_EQ(read(path), generate_program(script));
}

TEST_F(ScriptFiles, DefaultScriptsFolderUnderHome) {
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  ::setenv("HOME", folder.c_str(), 1);
  ensure_default_scripts_folder();
  EXPECT_TRUE(fs::is_directory(folder / "Documents" / "Velunda" / "Scripts"));
  // A profile folder that cannot hold it is ignored without a failure.
  write(folder / "file", "");
  ::setenv("HOME", (folder / "file").c_str(), 1);
  ensure_default_scripts_folder();
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

// A path is a C string to the system: "notes.txt\0/x.csv" would open notes.txt. Every
// command that opens a file refuses such a path and touches no file.
TEST_F(ScriptFiles, PathWithNulIsRefusedByEveryFileCommand) {
  write(folder / "notes.txt", "private notes");
  std::string path = (folder / "notes.txt").string() + std::string(1, '\0') + "/x.csv";
  Json script_value = script_to_json(script);
  struct Case {
    const char* command;
    Json args;
    const char* prefix;
  } cases[] = {
      {"load_csv_data", {{"path", path}}, "Failed to read CSV: "},
      {"detect_csv_columns", {{"path", path}}, "Failed to read CSV: "},
      {"load_json_data", {{"path", path}}, "Failed to read JSON: "},
      {"load_script", {{"path", path}}, "Failed to read file: "},
      {"save_script", {{"script", script_value}, {"path", path}}, "Failed to write file: "},
      {"export_python", {{"script", script_value}, {"path", path}}, "Failed to write Python file: "},
  };
  for (const auto& c : cases) {
    auto answer = dispatch_command(c.command, c.args, CommandContext{});
    ASSERT_FALSE(answer.ok()) << c.command;
    EXPECT_EQ(answer.error(), std::string(c.prefix) + "path contains a NUL character") << c.command;
  }
  EXPECT_EQ(read(folder / "notes.txt"), "private notes");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

// What a save does to the path it is given, beyond the new contents: every file is
// saved twice, once to begin with and once over itself.
TEST_F(ScriptFiles, SaveThroughSymbolicLinksReplacesTheTarget) {
  auto target = folder / "real.json";
  write(target, "old");
  fs::create_directories(folder / "links");
  fs::create_symlink("../real.json", folder / "links" / "relative.json");
  fs::create_symlink(folder / "links" / "relative.json", folder / "chain.json");
  fs::create_symlink("dangling-target.json", folder / "dangling.json");
  for (const char* name : {"links/relative.json", "chain.json", "dangling.json"}) {
    auto saved = save_script(script, (folder / name).string());
    ASSERT_TRUE(saved.ok()) << name << ": " << saved.error();
    EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
    EXPECT_EQ(read(folder / name), script_to_text(script)) << name;
  }
  EXPECT_EQ(read(target), script_to_text(script));
  EXPECT_EQ(read(folder / "dangling-target.json"), script_to_text(script));
}

TEST_F(ScriptFiles, PathsThatAreNoRegularFileAreRefusedAndKept) {
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", folder / "device.json");
  fs::create_directories(folder / "folder.json");
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"fifo", "not a regular file"},
      {"device.json", "not a regular file"},
      {"folder.json", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto path = (folder / c.name).string();
    EXPECT_EQ(save_script(script, path).error(), std::string("Failed to write file: ") + c.reason) << c.name;
    EXPECT_EQ(export_python(script, path).error(), std::string("Failed to write Python file: ") + c.reason) << c.name;
  }
  EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
  EXPECT_TRUE(fs::is_symlink(folder / "device.json"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 3) << "no temporary file is left";
}

TEST_F(ScriptFiles, EveryHardLinkSeesTheSavedContents) {
  write(folder / "one.json", "old");
  fs::create_hard_link(folder / "one.json", folder / "two.json");
  ASSERT_TRUE(save_script(script, (folder / "one.json").string()).ok());
  EXPECT_EQ(read(folder / "two.json"), script_to_text(script));
  EXPECT_EQ(fs::hard_link_count(folder / "one.json"), 2u);
  EXPECT_EQ(entries(saves()), 0u) << "the copy of the old content goes once the save is done";
}

TEST_F(ScriptFiles, SaveKeepsModeAndOwner) {
  auto path = folder / "shared.json";
  write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Only root may give a file to someone else; then the save must give it back.
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
  }
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(save_script(script, path.string()).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (as_root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
}

TEST_F(ScriptFiles, NamesUpToTheLongestAllowedSave) {
  for (std::size_t length : {240u, 250u, 255u}) {
    auto path = folder / (std::string(length - 5, 'n') + ".json");
    for (int round = 0; round < 2; ++round) {
      auto saved = save_script(script, path.string());
      ASSERT_TRUE(saved.ok()) << length << ": " << saved.error();
    }
    EXPECT_EQ(read(path), script_to_text(script)) << length;
  }
}

// A file the user may write, in a folder where they may not make files: saved in place.
// Root may write anywhere, so as root the save runs in a child as an ordinary user.
TEST_F(ScriptFiles, WritableFileInAFolderClosedToUsSaves) {
  auto locked = folder / "locked";
  fs::create_directories(locked);
  auto path = locked / "s.json";
  write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  std::string expected_error;
  if (::geteuid() == 0) {
    fs::create_directories(folder / "state" / "velunda");
    for (const auto& state : {folder / "state", folder / "state" / "velunda"})
      ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(save_script(script, path.string()).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    auto saved = save_script(script, path.string());
    EXPECT_TRUE(saved.ok()) << saved.error();
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(read(path), script_to_text(script));
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator{}), 1);
  EXPECT_EQ(entries(saves()), 0u) << "the copy of the old content goes once the save is done";
}

// A new file gets the mode the user's umask gives any file, and the umask itself is
// never touched: it belongs to the whole process, and a playback or recorder that another
// worker starts meanwhile would inherit a changed one. Every umask call of this program
// goes through the counter at the end of this file.
TEST_F(ScriptFiles, NewFilesFollowTheUmaskWhichNeverChanges) {
  mode_t old_mask = ::umask(027);
  int calls_before = umask_calls.load();
  auto path = folder / "new.json";
  ASSERT_TRUE(save_script(script, path.string()).ok());
  ASSERT_TRUE(export_python(script, (folder / "new.py").string()).ok());
  int calls = umask_calls.load() - calls_before;
  ::umask(old_mask);
  EXPECT_EQ(calls, 0);
  for (const char* name : {"new.json", "new.py"})
    EXPECT_EQ(fs::status(folder / name).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << name;
}

// A FIFO has no end to read up to and blocks until a writer comes; a device may never end.
// Every command that reads a file refuses them at once, and a folder as before.
TEST_F(ScriptFiles, EveryReadRefusesWhatIsNoRegularFileAtOnce) {
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directories(folder / "folder.json");
  struct Path {
    std::string path;
    const char* reason;
  } paths[] = {
      {(folder / "fifo").string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {(folder / "folder.json").string(), "Is a directory (os error 21)"},
  };
  struct Command {
    const char* name;
    const char* prefix;
  } commands[] = {
      {"load_script", "Failed to read file: "},
      {"load_csv_data", "Failed to read CSV: "},
      {"detect_csv_columns", "Failed to read CSV: "},
      {"load_json_data", "Failed to read JSON: "},
  };
  for (const auto& p : paths)
    for (const auto& c : commands) {
      auto answer = dispatch_command(c.name, Json{{"path", p.path}}, CommandContext{});
      ASSERT_FALSE(answer.ok()) << c.name << " " << p.path;
      EXPECT_EQ(answer.error(), std::string(c.prefix) + p.reason) << c.name << " " << p.path;
    }
}

// Renaming a new file over a read-only one needs only the folder's permission; the save
// refuses it as writing into the file would.
TEST_F(ScriptFiles, ReadOnlyFileIsRefusedAndKept) {
  auto path = folder / "read-only.json";
  write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // the folder would allow a rename
  std::string answer = in_child(
      [&] {
        auto saved = save_script(script, path.string());
        auto exported = export_python(script, path.string());
        return (saved.ok() ? std::string("saved") : saved.error()) + "|" +
               (exported.ok() ? std::string("exported") : exported.error());
      },
      true);
  EXPECT_EQ(answer,
            "Failed to write file: Permission denied (os error 13)|"
            "Failed to write Python file: Permission denied (os error 13)");
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A file with two names is rewritten in place. A failure midway (here the file size limit)
// puts the old content back; nothing is left in the state folder.
TEST_F(ScriptFiles, FailedInPlaceSavePutsTheOldContentBack) {
  write(folder / "one.json", "old contents");
  fs::create_hard_link(folder / "one.json", folder / "two.json");
  script.description = std::string(20000, 'd');
  std::string answer = in_child(
      [&] {
        limit_file_size(4096, true);
        auto saved = save_script(script, (folder / "one.json").string());
        return saved.ok() ? std::string("saved") : saved.error();
      },
      false);
  EXPECT_EQ(answer, "Failed to write file: File too large (os error 27)");
  EXPECT_EQ(read(folder / "one.json"), "old contents");
  EXPECT_EQ(read(folder / "two.json"), "old contents");
  EXPECT_EQ(entries(saves()), 0u);
  EXPECT_EQ(*list_interrupted_saves(), Json::array());
}

// A kill in the middle of an in-place save leaves the copy of the old content, which is
// offered afterwards and put back, or dropped.
TEST_F(ScriptFiles, KilledInPlaceSaveLeavesTheOldContentToPutBack) {
  write(folder / "one.json", "old contents");
  fs::create_hard_link(folder / "one.json", folder / "two.json");
  script.description = std::string(20000, 'd');
  auto killed_save = [&] {
    return in_child(
        [&] {
          limit_file_size(4096, false);
          (void)save_script(script, (folder / "one.json").string());
          return std::string("not killed");
        },
        false);
  };
  ASSERT_EQ(killed_save(), "killed by signal " + std::to_string(SIGXFSZ));
  EXPECT_EQ(read(folder / "two.json").size(), 4096u);  // cut short

  auto listed = list_interrupted_saves();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u) << listed->dump();
  EXPECT_EQ((*listed)[0]["path"], (folder / "one.json").string());
  EXPECT_EQ((*listed)[0]["size"], 12);
  auto restored = dispatch_command("restore_interrupted_save", Json{{"id", (*listed)[0]["id"]}}, CommandContext{});
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read(folder / "one.json"), "old contents");
  EXPECT_EQ(read(folder / "two.json"), "old contents");
  EXPECT_EQ(entries(saves()), 0u);

  // Dropped instead: the file keeps what the cut-short save wrote.
  ASSERT_EQ(killed_save(), "killed by signal " + std::to_string(SIGXFSZ));
  listed = list_interrupted_saves();
  ASSERT_EQ(listed->size(), 1u);
  ASSERT_TRUE(dispatch_command("discard_interrupted_save", Json{{"id", (*listed)[0]["id"]}}, CommandContext{}).ok());
  EXPECT_EQ(read(folder / "one.json").size(), 4096u);
  EXPECT_EQ(entries(saves()), 0u);

  // Ids name a copy in the saves folder, never a path.
  for (const char* id : {"..", "../velunda", "", "a/b"})
    EXPECT_FALSE(dispatch_command("restore_interrupted_save", Json{{"id", id}}, CommandContext{}).ok()) << id;
}

// The copy of a save that still runs is locked by its process and never offered.
TEST_F(ScriptFiles, CopyOfASaveUnderWayIsNotOffered) {
  fs::path copy = saves() / "1-running";
  fs::create_directories(copy);
  write(copy / "content", "old");
  fs::create_symlink(folder / "one.json", copy / "file");
  UniqueFd lock(::open((copy / "content").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  EXPECT_EQ(*list_interrupted_saves(), Json::array());
  EXPECT_FALSE(discard_interrupted_save("1-running").ok());
  lock.reset();
  EXPECT_EQ(list_interrupted_saves()->size(), 1u);
}

// A kill during an ordinary save leaves its temporary file beside the target; the next save
// into that folder removes the temporary files of processes that are gone, and only those.
TEST_F(ScriptFiles, TemporaryFilesOfKilledSavesGoAtTheNextSave) {
  script.description = std::string(20000, 'd');
  ASSERT_EQ(in_child(
                [&] {
                  limit_file_size(4096, false);
                  (void)save_script(script, (folder / "big.json").string());
                  return std::string("not killed");
                },
                false),
            "killed by signal " + std::to_string(SIGXFSZ));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".velunda-" + std::to_string(last_child) + "-")) << left[0];
  EXPECT_EQ(left[0].size(), std::string(".velunda-" + std::to_string(last_child) + "-").size() + 8) << left[0];

  // Not ours to remove: a live process's, names of another form, a folder.
  std::string own = ".velunda-" + std::to_string(::getpid()) + "-abcdefgh";
  const std::string kept[] = {own, ".velunda-abcdefgh", ".velunda-" + std::to_string(last_child) + "-abc",
                              "velunda-" + std::to_string(last_child) + "-abcdefgh"};
  for (const auto& name : kept) write(folder / name, "x");
  fs::create_directories(folder / (".velunda-" + std::to_string(last_child) + "-folder12"));

  ASSERT_TRUE(save_script(script, (folder / "other.json").string()).ok());
  EXPECT_FALSE(fs::exists(folder / left[0]));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / (".velunda-" + std::to_string(last_child) + "-folder12")));
}

}  // namespace
}  // namespace velunda

// The umask calls of the program, counted; the call itself goes to the kernel. Linked
// into this test program ahead of the C library's, it sees the calls of the code under
// test too.
std::atomic<int> umask_calls{0};
extern "C" mode_t umask(mode_t mask) {
  ++umask_calls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}
