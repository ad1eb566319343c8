#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/script_files.hpp"
#include "models/codegen.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

class ScriptFiles : public ::testing::Test {
 protected:
  fs::path folder = fs::temp_directory_path() /
                    ("velunda-files-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override { fs::remove_all(folder); }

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

}  // namespace
}  // namespace velunda
