#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/command_table.hpp"
#include "commands/recovery.hpp"
#include "commands/user_folders.hpp"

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
};

TEST_F(Recovery, WriteReadRemoveRoundTripInAPrivateFolder) {
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));  // nothing there yet

  auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(write_recovery_file(script, "/home/u/work.json").ok());
  EXPECT_EQ(recovery_file_path(), root / "state" / "velunda" / "recovery.json");
  EXPECT_EQ(mode_of(root / "state" / "velunda"), 0700u);
  EXPECT_EQ(mode_of(root / "state"), 0700u);  // missing parents are made private too

  auto read = read_recovery_file();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["script"], script_to_json(script));
  EXPECT_EQ((*read)["path"], "/home/u/work.json");
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
  EXPECT_GE((*read)["saved_at"].get<std::int64_t>(), since - 2000);

  // A second write replaces the first whole; a document without a file keeps null.
  script.name = "Second";
  ASSERT_TRUE(write_recovery_file(script, std::nullopt).ok());
  read = read_recovery_file();
  EXPECT_EQ((*read)["script"]["name"], "Second");
  EXPECT_EQ((*read)["path"], Json(nullptr));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "state" / "velunda"), fs::directory_iterator{}), 1);

  ASSERT_TRUE(remove_recovery_file().ok());
  EXPECT_EQ(*read_recovery_file(), Json(nullptr));
  EXPECT_TRUE(remove_recovery_file().ok());  // removing nothing is no error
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
    std::ofstream(recovery_file_path(), std::ios::trunc) << c.text;
    auto read = read_recovery_file();
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_TRUE(read.error().starts_with(c.start)) << read.error();
  }
}

TEST_F(Recovery, CommandsGoThroughTheTable) {
  const Json args = Json::parse(
      R"({"script":{"name":"N","description":"","actions":[],"created_at":"c","modified_at":"m","version":"1.0.0"},"path":null})");
  ASSERT_TRUE(dispatch_command("write_recovery_file", args, CommandContext{}).ok());
  auto read = dispatch_command("read_recovery_file", Json::object(), CommandContext{});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["script"]["name"], "N");
  ASSERT_TRUE(dispatch_command("remove_recovery_file", Json::object(), CommandContext{}).ok());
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
  auto durations = [] {
    std::vector<double> found;
    auto read = read_recovery_file();
    for (const auto& action : (*read)["script"]["actions"]) found.push_back(action["duration"]);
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

}  // namespace
}  // namespace velunda
