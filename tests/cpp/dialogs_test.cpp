/*
 * Runs the file and folder dialog commands against a small Python package of the test's own, so no
 * window opens. That package writes the name and arguments of a call to a JSON log and returns
 * whatever an environment variable holds. A test sets the reply, calls a command, and then checks
 * the command's answer, the log or both. The failure tests replace or delete the fake `py`, so the
 * package is not reached. One test needs no launcher and compares the generated Python text
 * itself.
 */
#include "commands/dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "fake_launcher.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

using namespace std::string_literals;
using testing::FakeLauncherTest;
using testing::read_all;

// The leading line feed belongs to the expected text: the four lines are an empty one, the import,
// the call and the print.
TEST(DialogScripts, AreFourLinesCallingThePackage) {
  EXPECT_EQ(select_folder_script(),
            "\nfrom pevrin_windows import select_folder\nresult = select_folder()\nprint(result if result else '')\n");
  EXPECT_EQ(select_file_script("All Files", "*.*"),
            "\nfrom pevrin_windows import select_file\n"
            "result = select_file(filter_name='All Files', extensions='*.*')\n"
            "print(result if result else '')\n");
  EXPECT_EQ(save_file_dialog_script("output", "CSV", "*.csv"),
            "\nfrom pevrin_windows import save_file_dialog\n"
            "result = save_file_dialog(default_name='output', filter_name='CSV', extensions='*.csv')\n"
            "print(result if result else '')\n");
}

// The fake launcher runs the real script against a stand-in package that records the
// arguments each dialog received and answers what the test asks for.
class Dialogs : public FakeLauncherTest {
 protected:
  // The base SetUp comes first because it creates the scratch folder and sets `root_`, which the
  // paths below are built from.
  void SetUp() override {
    FakeLauncherTest::SetUp();
    package_ = root_ / "package";
    std::filesystem::create_directories(package_ / "pevrin_windows");
    // The `**kw` parameters take whatever keywords the script passes, so an unexpected argument
    // shows up in the log instead of raising a TypeError. The temporary stream closes at the end
    // of the statement, so the module is complete on disk before a script imports it.
    std::ofstream(package_ / "pevrin_windows" / "__init__.py")
        << "import json, os\n"
           "def _answer(name, **arguments):\n"
           "    with open(os.environ['DIALOG_LOG'], 'w', encoding='utf-8') as log:\n"
           "        json.dump({'call': name, 'arguments': arguments}, log)\n"
           "    return json.loads(os.environ['DIALOG_ANSWER'])\n"
           "def select_file(**kw): return _answer('select_file', **kw)\n"
           "def select_folder(**kw): return _answer('select_folder', **kw)\n"
           "def save_file_dialog(**kw): return _answer('save_file_dialog', **kw)\n";
    log_env_.emplace("DIALOG_LOG", (root_ / "log.json").string());
    answer("\"/home/user/chosen file.csv\"");
    // With `exec`, Python takes the shell's place, so its exit status and error output are the
    // launcher's own.
    install_py("PYTHONPATH='" + package_.string() + "' exec python3 \"$@\"");
  }
  void TearDown() override {
    answer_env_.reset();
    log_env_.reset();
    FakeLauncherTest::TearDown();
  }
  // Takes JSON text, which the package decodes into a Python value. On a second call, emplace
  // destroys the old ScopedEnv before building the new one, so the value remembered for the end is
  // still the one from before the test.
  void answer(const std::string& json) { answer_env_.emplace("DIALOG_ANSWER", json); }
  // The log is reopened for writing on each call, so this gives the latest call alone. A missing
  // or broken log becomes a plain string, which fails the comparison instead of ending the test in
  // an unchecked access.
  Json logged() {
    auto parsed = parse_json_text(read_all(root_ / "log.json"));
    return parsed ? *parsed : Json("no call logged");
  }

  std::filesystem::path package_;
  std::optional<testing::ScopedEnv> log_env_, answer_env_;
};

TEST_F(Dialogs, DefaultsReachThePackage) {
  auto file = select_file(std::nullopt, std::nullopt);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(*file, "/home/user/chosen file.csv");
  // Comparing text pins the order of the arguments as well as their values.
  EXPECT_EQ(json_text(logged()),
            R"({"call":"select_file","arguments":{"filter_name":"All Files","extensions":"*.*"}})");

  auto saved = save_file_dialog(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(
      json_text(logged()),
      R"({"call":"save_file_dialog","arguments":{"default_name":"output","filter_name":"All Files","extensions":"*.*"}})");

  auto folder = select_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(json_text(logged()), R"({"call":"select_folder","arguments":{}})");
}

TEST_F(Dialogs, GivenValuesReachThePackageUnchanged) {
  // The name holds both kinds of quote, a backslash and a line feed, so it comes back intact only
  // if the script's string literal escapes them.
  auto saved = save_file_dialog("Bob's \"report\"\\final\n", "", "*.csv;*.txt");
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto arguments = logged()["arguments"];
  EXPECT_EQ(arguments["default_name"], "Bob's \"report\"\\final\n");
  EXPECT_EQ(arguments["filter_name"], "");  // empty is a value, not a request for the default
  EXPECT_EQ(arguments["extensions"], "*.csv;*.txt");
}

TEST_F(Dialogs, NothingChosenAnswersAnEmptyString) {
  // All three replies are false in Python, so the script prints an empty line, and the command
  // succeeds with "" instead of failing.
  for (const char* nothing : {"null", "\"\"", "false"}) {
    answer(nothing);
    auto file = select_file("CSV", "*.csv");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(*file, "") << nothing;
  }
}

TEST_F(Dialogs, AnswerIsTrimmedOfUnicodeWhiteSpace) {
  // U+3000 takes three bytes in UTF-8, so trimming only ASCII white space would leave it in front
  // of the path.
  answer("\"\\u3000 /srv/data \\t\"");
  auto folder = select_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, "/srv/data");
}

TEST_F(Dialogs, FailuresCarryTheCommandsPrefix) {
  // Octal 377 is the byte FF, which UTF-8 does not allow, so it arrives as U+FFFD (EF BF BD). The
  // final line feed stays: error output is not trimmed as an answer is.
  install_py("printf 'no display\\377\\n' >&2; exit 1");
  auto file = select_file(std::nullopt, std::nullopt);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Failed to open file dialog: no display\xEF\xBF\xBD\n");
  auto folder = select_folder();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to open folder dialog: no display\xEF\xBF\xBD\n");
  auto saved = save_file_dialog(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to open save dialog: no display\xEF\xBF\xBD\n");
}

TEST_F(Dialogs, MissingLauncher) {
  // PATH holds just this folder, so the search finds no other `py`. The message is then the same
  // for all three dialogs.
  std::filesystem::remove(bin_ / "py");
  for (const auto& result : {select_file(std::nullopt, std::nullopt), select_folder(),
                             save_file_dialog(std::nullopt, std::nullopt, std::nullopt)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to execute Python: program not found");
  }
}

}  // namespace
}  // namespace velunda
