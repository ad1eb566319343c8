#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "command_fakes.hpp"
#include "commands/command_table.hpp"
#include "commands/recovery.hpp"
#include "commands/user_folders.hpp"
#include "models/json_reader.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

// Each test gets its own HOME and XDG_STATE_HOME, restored afterwards.
class Recovery : public ::testing::Test {
 protected:
  fs::path root = fs::temp_directory_path() / ("velunda-recovery-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* old_state = std::getenv("XDG_STATE_HOME");
  std::string saved_state = old_state ? old_state : "";

  void SetUp() override {
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", old_home.c_str(), 1);
    if (old_state)
      ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(root);
  }

  static mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  AutomationScript script{"Unsaved", "d", {Action{"wait", Json{{"duration", 1.5}}}}, "c", "m", "1.0.0"};

  fs::path folder() const { return root / "state" / "velunda"; }

  // What a file holds, read as JSON.
  static Json contents(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
  }

  // Runs `work` in a child process (another window) and answers what it answered, as JSON
  // text: {"ok": ..., "error": ...}.
  static Json in_another_process(const std::function<Result<Json>()>& work) {
    std::string text = velunda::testing::run_in_child([&] {
                         auto answer = work();
                         return (answer.ok() ? Json{{"ok", *answer}} : Json{{"error", answer.error()}}).dump();
                       }).text;
    return text.empty() ? Json() : Json::parse(text);
  }

  // A file a window that is gone left behind, modified `age` seconds ago.
  fs::path left_over(const std::string& stem, const std::string& name, int age) {
    fs::create_directories(folder());
    AutomationScript document = script;
    document.name = name;
    fs::path path = folder() / (stem + ".json");
    std::ofstream(path) << Json{{"path", nullptr}, {"script", script_to_json(document)}}.dump();
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    return path;
  }
};

// A window that writes its recovery file and keeps running until told to end.
class LiveWindow {
 public:
  explicit LiveWindow(const AutomationScript& script) {
    int ready[2], end[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(end), 0);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(end[1]);
      auto written = write_recovery_file(script, std::nullopt);
      std::string stem = written.ok() ? recovery_file_path().stem().string() : "";
      (void)!::write(ready[1], stem.data(), stem.size());
      ::close(ready[1]);
      char c;
      (void)!::read(end[0], &c, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end[0]);
    end_ = end[1];
    char buffer[256];
    ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    ::close(ready[0]);
    id_ = n > 0 ? std::string(buffer, std::size_t(n)) : "";
  }
  ~LiveWindow() { end(); }
  const std::string& id() const { return id_; }
  void end() {
    if (child_ <= 0) return;
    ::close(end_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int end_ = -1;
  std::string id_;
};

TEST_F(Recovery, EachWindowWritesItsOwnPrivateFileAndIsNotOfferedIt) {
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));  // nothing there yet

  ASSERT_TRUE(write_recovery_file(script, "/home/u/work.json").ok());
  fs::path own = recovery_file_path();
  EXPECT_EQ(own.parent_path(), folder());
  EXPECT_TRUE(own.filename().string().starts_with("recovery-" + std::to_string(::getpid()) + "-")) << own;
  EXPECT_EQ(mode_of(own), 0600u);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(root / "state"), 0700u);  // missing parents are made private too
  EXPECT_EQ(contents(own), (Json{{"path", "/home/u/work.json"}, {"script", script_to_json(script)}}));
  // The window's own file is what it writes, never what it is offered.
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));

  // A second write replaces the first whole; a document without a file keeps null.
  script.name = "Second";
  ASSERT_TRUE(write_recovery_file(script, std::nullopt).ok());
  EXPECT_EQ(recovery_file_path(), own);
  EXPECT_EQ(contents(own)["script"]["name"], "Second");
  EXPECT_EQ(contents(own)["path"], Json(nullptr));

  // Another window reads it once this one is gone, as a fork child sees this process's file
  // while this process still holds its lock: not at all.
  EXPECT_EQ(in_another_process([] { return read_recovery_file(); }), (Json{{"ok", nullptr}}));

  ASSERT_TRUE(remove_recovery_file().ok());
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(remove_recovery_file().ok());  // removing nothing is no error
}

// Window A runs with unsaved work; window B starts. B neither offers A's file nor removes
// it, and B's own writes go to a file of B's. Once A is gone, its file is offered.
TEST_F(Recovery, AFileIsLeftAloneWhileItsWindowRunsAndOfferedOnceItIsGone) {
  AutomationScript document = script;
  document.name = "Window A";
  LiveWindow a(document);
  ASSERT_FALSE(a.id().empty());
  fs::path a_file = folder() / (a.id() + ".json");
  ASSERT_TRUE(fs::exists(a_file));

  EXPECT_EQ(*read_recovery_file(), Json(nullptr));
  EXPECT_EQ(read_recovery_file(a.id()).error(),
            "Failed to read recovery file: it belongs to a window that is still open");
  EXPECT_EQ(remove_recovery_file(a.id()).error(),
            "Failed to remove recovery file: it belongs to a window that is still open");
  ASSERT_TRUE(remove_recovery_file().ok());  // B's own file: nothing of A's
  ASSERT_TRUE(write_recovery_file(script, std::nullopt).ok());
  ASSERT_NE(recovery_file_path(), a_file);
  EXPECT_EQ(contents(a_file)["script"]["name"], "Window A");

  a.end();
  auto offered = read_recovery_file();
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_EQ((*offered)["script"]["name"], "Window A");
  EXPECT_EQ((*offered)["id"], a.id());
  EXPECT_EQ((*offered)["others"], 0);
  // While this window offers it, a third window starting does not.
  EXPECT_EQ(in_another_process([] { return read_recovery_file(); }), (Json{{"ok", nullptr}}));

  ASSERT_TRUE(remove_recovery_file(a.id()).ok());
  EXPECT_FALSE(fs::exists(a_file));
  EXPECT_FALSE(fs::exists(folder() / (a.id() + ".lock")));
  EXPECT_TRUE(fs::exists(recovery_file_path()));  // this window's own stays
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));
}

// Files of windows that are gone come newest first, each to one window; the single file of
// earlier versions is one of them.
TEST_F(Recovery, LeftOverFilesComeNewestFirstEachToOneWindow) {
  left_over("recovery", "Oldest", 300);
  left_over("recovery-11-abcdefgh", "Newest", 10);
  left_over("recovery-12-abcdefgh", "Middle", 100);
  fs::create_directories(folder() / "recovery-13-notafile.json");  // not offered, not in the way
  std::ofstream(folder() / "notes.json") << "{}";                  // not a recovery file

  auto first = read_recovery_file();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["script"]["name"], "Newest");
  EXPECT_EQ((*first)["id"], "recovery-11-abcdefgh");
  EXPECT_EQ((*first)["others"], 2);
  // A window starting meanwhile gets the next one.
  auto other = in_another_process([] { return read_recovery_file(); });
  EXPECT_EQ(other["ok"]["script"]["name"], "Middle") << other.dump();

  ASSERT_TRUE(remove_recovery_file("recovery-11-abcdefgh").ok());
  auto names = [&] {
    std::vector<std::string> found;
    for (;;) {
      auto next = read_recovery_file();
      if (!next.ok() || next->is_null()) break;
      found.push_back((*next)["script"]["name"]);
      EXPECT_TRUE(remove_recovery_file((*next)["id"].get<std::string>()).ok());
    }
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Middle", "Oldest"}));
  EXPECT_TRUE(fs::exists(folder() / "notes.json"));

  // Ids are names in the state folder, never paths.
  for (const char* id : {"../recovery", "recovery/../../x", "notes", ""})
    EXPECT_FALSE(read_recovery_file(std::string(id)).ok()) << id;
}

TEST_F(Recovery, StateFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* state_home;  // nullptr: unset
    fs::path expected;
  };
  const Case cases[] = {
      {nullptr, root / "home" / ".local" / "state" / "velunda"},
      {"", root / "home" / ".local" / "state" / "velunda"},
      {"relative/state", root / "home" / ".local" / "state" / "velunda"},  // not absolute: ignored
      {"/var/tmp/st", fs::path("/var/tmp/st/velunda")},
  };
  for (const auto& c : cases) {
    if (c.state_home)
      ::setenv("XDG_STATE_HOME", c.state_home, 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(state_folder(), c.expected) << (c.state_home ? c.state_home : "(unset)");
  }
}

TEST_F(Recovery, AnExistingFolderOthersCanReadIsMadePrivate) {
  fs::create_directories(root / "state" / "velunda");
  ::chmod((root / "state" / "velunda").c_str(), 0755);
  ASSERT_TRUE(write_recovery_file(script, std::nullopt).ok());
  EXPECT_EQ(mode_of(root / "state" / "velunda"), 0700u);
}

TEST_F(Recovery, FailuresSayWhatWentWrong) {
  // The state folder's place is taken by a file.
  std::ofstream(root / "state") << "x";
  auto written = write_recovery_file(script, std::nullopt);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("Failed to write recovery file: ")) << written.error();

  // A folder that is a link to somewhere else is not taken for the user's own.
  fs::remove(root / "state");
  fs::create_directories(root / "elsewhere");
  fs::create_directories(root / "state");
  fs::create_directory_symlink(root / "elsewhere", root / "state" / "velunda");
  written = write_recovery_file(script, std::nullopt);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            "Failed to write recovery file: " + (root / "state" / "velunda").string() + " is not a folder");

  // A damaged file is reported, not taken for a script.
  fs::remove(root / "state" / "velunda");
  fs::create_directories(root / "state" / "velunda");
  struct Case {
    const char* text;
    const char* start;
  };
  const Case cases[] = {
      {"{\"path\": null, \"script\": {\"name\": ", "Failed to read recovery file: "},
      {"[]", "Failed to read recovery file: it holds no script"},
      {"{\"script\": {\"name\": \"N\"}}", "Failed to read recovery file: missing field `description`"},
  };
  for (const auto& c : cases) {
    std::ofstream(folder() / "recovery.json", std::ios::trunc) << c.text;
    auto read = read_recovery_file();
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_TRUE(read.error().starts_with(c.start)) << read.error();
  }
  fs::remove(folder() / "recovery.json");

  // A FIFO or a device in a recovery file's place is not offered, and refused when named:
  // at once, never read.
  ASSERT_EQ(::mkfifo((folder() / "recovery-1-fifo.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder() / "recovery-1-zero.json");
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));
  for (const char* id : {"recovery-1-fifo", "recovery-1-zero"})
    EXPECT_EQ(read_recovery_file(std::string(id)).error(), "Failed to read recovery file: not a regular file") << id;
}

TEST_F(Recovery, CommandsGoThroughTheTable) {
  const Json args = Json::parse(
      R"({"script":{"name":"N","description":"","actions":[],"created_at":"c","modified_at":"m","version":"1.0.0"},"path":null})");
  // Written by a window that then ends, as one velunda-cmd call after another.
  EXPECT_EQ(in_another_process([&] { return dispatch_command("write_recovery_file", args, CommandContext{}); }),
            (Json{{"ok", nullptr}}));
  // Removing without an id is a window's own file: not the other's.
  ASSERT_TRUE(dispatch_command("remove_recovery_file", Json::object(), CommandContext{}).ok());
  auto read = dispatch_command("read_recovery_file", Json::object(), CommandContext{});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["script"]["name"], "N");
  auto again = dispatch_command("read_recovery_file", Json{{"id", (*read)["id"]}}, CommandContext{});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)["script"]["name"], "N");
  ASSERT_TRUE(dispatch_command("remove_recovery_file", Json{{"id", (*read)["id"]}}, CommandContext{}).ok());
  EXPECT_EQ(*dispatch_command("read_recovery_file", Json::object(), CommandContext{}), Json(nullptr));
}

// The page sends the document in parts and, once the backend holds a part, names it instead.
TEST_F(Recovery, WritesInPartsSendOnlyWhatChanged) {
  recovery_parts().clear();
  const std::string meta =
      R"("script":{"name":"N","description":"","actions":[],"created_at":"c","modified_at":"m","version":"1.0.0"})";
  auto write = [&](const std::string& rest) {
    return dispatch_command("write_recovery_file", Json::parse("{" + meta + ", " + rest + "}"), CommandContext{});
  };
  auto durations = [&] {
    std::vector<double> found;
    Json file = contents(recovery_file_path());
    for (const auto& action : file["script"]["actions"]) found.push_back(action["duration"]);
    return found;
  };
  auto wait = [](int d) { return R"({"type":"wait","duration":)" + std::to_string(d) + "}"; };

  ASSERT_TRUE(write(R"("order":[1,2],"parts":[[1,[)" + wait(1) + "]],[2,[" + wait(2) + "," + wait(3) + "]]]").ok());
  EXPECT_EQ(durations(), (std::vector<double>{1, 2, 3}));

  // Kept parts named in a new order, one new part; a part may come ahead in its own message.
  ASSERT_TRUE(
      dispatch_command("stage_recovery_parts", Json::parse(R"({"parts":[[3,[)" + wait(4) + "]]]}"), CommandContext{})
          .ok());
  ASSERT_TRUE(write(R"("order":[2,3,1])").ok());
  EXPECT_EQ(durations(), (std::vector<double>{2, 3, 4, 1}));

  // Only the parts of the last write are kept: part 2 is gone after a write without it.
  ASSERT_TRUE(write(R"("order":[1])").ok());
  auto failed = write(R"("order":[1,2])");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to write recovery file: part 2 was never sent");
  EXPECT_EQ(durations(), (std::vector<double>{1}));  // the file as it was

  // After a failure nothing is kept, and the page sends everything again.
  EXPECT_EQ(write(R"("order":[1])").error(), "Failed to write recovery file: part 1 was never sent");
  ASSERT_TRUE(write(R"("order":[5],"parts":[[5,[)" + wait(5) + "]]]").ok());
  EXPECT_EQ(durations(), (std::vector<double>{5}));

  // Removing the file forgets the parts too.
  ASSERT_TRUE(dispatch_command("remove_recovery_file", Json::object(), CommandContext{}).ok());
  EXPECT_FALSE(write(R"("order":[5])").ok());
}

// A small request may name one part many times; what it would assemble is weighed first.
TEST_F(Recovery, WritesFromPartsAreBounded) {
  recovery_parts().clear();
  const std::string meta =
      R"("script":{"name":"N","description":"","actions":[],"created_at":"c","modified_at":"m","version":"1.0.0"})";
  // A part of 1,000 steps of 100 characters each: about 160 KB as the parts weigh it.
  Json part = Json::array();
  for (int k = 0; k < 1000; ++k) part.push_back(Json{{"type", "comment"}, {"text", std::string(100, 'x')}});
  Json parts = Json::array({Json::array({1, part})});
  auto write = [&](std::size_t times) {
    Json args = Json::parse("{" + meta + "}");
    args["order"] = Json(std::vector<int>(times, 1));
    args["parts"] = parts;
    return dispatch_command("write_recovery_file", args, CommandContext{});
  };
  ASSERT_TRUE(write(2).ok());  // a part named twice is a repeated run of steps, which is fine
  EXPECT_EQ(contents(recovery_file_path())["script"]["actions"].size(), 2000u);

  auto refused = write(2000);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to write recovery file: the document is larger than 64 MiB");
  EXPECT_EQ(contents(recovery_file_path())["script"]["actions"].size(), 2000u);  // the file as it was

  // Staged parts are bounded too: messages of different parts cannot pile up without end.
  Json big = Json::array();
  for (int k = 0; k < 8; ++k) big.push_back(Json{{"type", "comment"}, {"text", std::string(1 << 20, 'y')}});
  std::size_t weight = recovery_weight(*actions_from_json(big));
  std::uint64_t id = 10;
  Result<Json> staged = Json(nullptr);
  for (std::size_t held = 0; held <= 2 * max_recovery_bytes + weight && staged.ok(); held += weight)
    staged = dispatch_command("stage_recovery_parts", Json{{"parts", Json::array({Json::array({id++, big})})}},
                              CommandContext{});
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error(), "Failed to stage recovery parts: they would hold more than 128 MiB");
  recovery_parts().clear();
}

}  // namespace
}  // namespace velunda
