// The syntax check runs the real interpreter behind the fake launcher: what matters is
// what Python itself accepts, and that nothing of the checked text runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/syntax_check.hpp"
#include "fake_launcher.hpp"

namespace velunda {
namespace {

// Each test gets a launcher that hands its arguments on, unsplit, to the real python3.
class SyntaxCheck : public testing::FakeLauncherTest {
 protected:
  void SetUp() override {
    FakeLauncherTest::SetUp();
    install_py("exec python3 \"$@\"");
  }
};

TEST_F(SyntaxCheck, AnswersTheLineAndReasonOfTheFirstError) {
  struct Case {
    const char* code;
    // A null value means the text has no syntax error. The messages are the interpreter's own
    // wording, so a python3 that words them differently fails these cases.
    Json expected;
  };
  const Case cases[] = {
      {"x = 1\nif x:\n    y = 2\nelse:\n    y = 3\n", nullptr},
      {"s = \"\"\"a\n\nb\"\"\"\n", nullptr},
      {"\tfor i in range(2):\n\t\tpass\n", Json{{"line", 1}, {"message", "unexpected indent"}}},
      {"a = 1\nmouse.click(5, 5mouse.click(10,\n", Json{{"line", 2}, {"message", "invalid decimal literal"}}},
      {"x = 1\nelse:\n    pass\n", Json{{"line", 2}, {"message", "invalid syntax"}}},
  };
  for (const auto& c : cases) {
    auto answer = check_python_syntax(c.code);
    // A syntax error is still a successful answer; the outer result fails only when the check
    // itself could not be made.
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.expected) << c.code;
  }
}

TEST_F(SyntaxCheck, NeverRunsTheText) {
  // The text is valid Python that would create this file if executed, so a null answer together
  // with an absent file shows it was parsed only.
  auto marker = root_ / "ran";
  auto answer = check_python_syntax("open(r'" + marker.string() + "', 'w').close()\n");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(SyntaxCheck, NullBytesAreAnErrorNotACrash) {
  // The length is given because a plain C string would end at the NUL: five characters, the NUL
  // and the line feed make 7.
  auto answer = check_python_syntax(std::string("x = 1\0\n", 7));
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_object());
  EXPECT_FALSE((*answer)["message"].get<std::string>().empty());
}

TEST_F(SyntaxCheck, AMissingLauncherIsAnError) {
  std::filesystem::remove(bin_ / "py");
  auto answer = check_python_syntax("x = 1\n");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Failed to execute Python: ")) << answer.error();
}

}  // namespace
}  // namespace velunda
