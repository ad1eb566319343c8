/*
 * Checks the position picker at three levels: the parser alone, a whole pick or capture, and the
 * pick_position command. The parser cases hand text straight to parse_picker_output. The other
 * tests first install a shell body that stands in for the Python launcher, then make the call, and
 * afterwards read what the launcher left under root_. A FakeWindow records the calls made on it,
 * so the order of minimize, restore and focus can be compared on success and on each kind of
 * failure.
 */
#include "commands/position_picker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "command_fakes.hpp"
#include "commands/command_table.hpp"
#include "fake_launcher.hpp"

namespace velunda {
namespace {

using testing::FakeLauncherTest;
using testing::FakeWindow;
using testing::read_all;
using Point = std::pair<std::int32_t, std::int32_t>;

// One text for the parser, with either a point or an error expected. An empty point means the
// parse must fail with exactly the text in error, which is why successful rows leave error at its
// default.
struct OutputCase {
  const char* name;
  const char* output;
  std::optional<Point> point;
  const char* error = "";
};

// White space is trimmed around the whole text but not beside the comma, so "1, 2" fails on y
// because " 2" starts with a space. The limits are those of a signed 32-bit integer: 2147483647 is
// accepted and 2147483648 is too large. The number of parts is checked before any number is read,
// so "" and "12" give the general message, while ",5" has two parts and fails on its empty x. The
// no-break space is a separate literal because a hex escape would otherwise swallow the digit 5.
const OutputCase output_cases[] = {
    {"negative_y_with_line_break", "120,-45\n", Point{120, -45}},
    {"leading_plus", "+7,8", Point{7, 8}},
    {"white_space_around", " \t3,4\r\n", Point{3, 4}},
    {"unicode_white_space_around",
     "\xC2\xA0"
     "5,6\xE2\x80\x83",
     Point{5, 6}},
    {"extremes", "2147483647,-2147483648", Point{INT32_MAX, INT32_MIN}},
    {"space_after_comma", "1, 2", std::nullopt, "Failed to parse y coordinate: invalid digit found in string"},
    {"space_before_comma", "1 ,2", std::nullopt, "Failed to parse x coordinate: invalid digit found in string"},
    {"cancelled_with_esc", "cancelled\n", std::nullopt, "Pick cancelled"},
    {"three_parts", "1,2,3", std::nullopt, "Invalid output from position picker"},
    {"one_part", "12", std::nullopt, "Invalid output from position picker"},
    {"empty", "", std::nullopt, "Invalid output from position picker"},
    {"only_a_line_break", "\n", std::nullopt, "Invalid output from position picker"},
    {"empty_x", ",5", std::nullopt, "Failed to parse x coordinate: cannot parse integer from empty string"},
    {"empty_y", "5,", std::nullopt, "Failed to parse y coordinate: cannot parse integer from empty string"},
    {"lone_sign", "-,5", std::nullopt, "Failed to parse x coordinate: invalid digit found in string"},
    {"fraction", "1.5,2", std::nullopt, "Failed to parse x coordinate: invalid digit found in string"},
    {"two_signs", "--1,2", std::nullopt, "Failed to parse x coordinate: invalid digit found in string"},
    {"x_too_large", "2147483648,0", std::nullopt,
     "Failed to parse x coordinate: number too large to fit in target type"},
    {"y_too_small", "0,-2147483649", std::nullopt,
     "Failed to parse y coordinate: number too small to fit in target type"},
    {"far_too_large", "99999999999999999999999,0", std::nullopt,
     "Failed to parse x coordinate: number too large to fit in target type"},
    {"x_checked_before_y", "x,y", std::nullopt, "Failed to parse x coordinate: invalid digit found in string"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OutputCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class PickerOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PickerOutput, ReadsTwoSigned32BitIntegers) {
  const auto& c = GetParam();
  auto parsed = parse_picker_output(c.output);
  if (c.point) {
    // The assertion has to end the test here, since the next line dereferences the result.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, *c.point);
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// The name becomes part of the test name, so each row needs a unique one made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PickerOutput, ::testing::ValuesIn(output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PickerScript, WaitsThirtySecondsAndShowsTheNote) {
  // The 35 characters are the leading line break, the 33 characters of the import and the line
  // break after it, so nothing may come before the import.
  EXPECT_EQ(picker_script.substr(0, 35), "\nfrom pevrin_windows import inputs\n");
  EXPECT_NE(picker_script.find("inputs.pick_position(timeout=30.0, "), std::string::npos);
  // The note as Python reads it: the dash is written as an escape in the script.
  EXPECT_NE(picker_script.find("note=\"Click anywhere to pick a position \\u2014 Esc cancels\""), std::string::npos);
}

class PickPosition : public FakeLauncherTest {
 protected:
  FakeWindow window;
};

TEST_F(PickPosition, AnswersTheClickAndRunsThePickerFileWithTheWindowOutOfTheWay) {
  // The fake launcher keeps what it was given and answers as the picker would.
  install_py("printf '%s' \"$#\" > '" + (root_ / "argc").string() + "'\ncat \"$1\" > '" + (root_ / "script").string() +
             "'\nprintf '120,-45\\n'");
  // Taken before the call so that the whole pick is measured, on a clock that does not jump when
  // the system time is changed.
  auto started = std::chrono::steady_clock::now();
  auto picked = pick_position(window);
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(*picked, (Point{120, -45}));
  // The fake launcher answers at once, so the 200 milliseconds must come from pick_position
  // itself. This is only a lower bound, and a slow machine cannot break it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize", "restore", "focus"}));
  // The script path is the only argument of a pick; a capture adds the two coordinates after it.
  EXPECT_EQ(read_all(root_ / "argc"), "1");
  EXPECT_EQ(read_all(root_ / "script"), picker_script);
  // The file stays for the next pick to overwrite.
  EXPECT_EQ(read_all(scripts_folder() / "pick_position.py"), picker_script);
}

// After the point, the picker writes the picture it took; the command answers it third.
TEST_F(PickPosition, AnswersThePictureOfTheTargetAfterThePoint) {
  // The answer is an array of x and y, with a third element only when a usable picture followed
  // the point. A bad second line costs the picture or its title, never the point.
  struct Case {
    const char* name;
    const char* output;  // printf format
    Json answer;
  };
  // In the base64 case the shell sequence '\'' closes the quoted text, adds a quote and opens it
  // again, so the image printed is A'); x #, which is not base64. A title of 7 is left out while
  // its picture stays.
  const Case cases[] = {
      {"picture and title", "5,6\\n{\"image\": \"AAAA\", \"window\": \"Notes\"}\\n",
       Json::array({5, 6, Json{{"image", "AAAA"}, {"window", "Notes"}}})},
      {"no picture could be taken", "5,6\\n", Json::array({5, 6})},
      {"a picture that is not base64 is dropped", "5,6\\n{\"image\": \"A'\\''); x #\"}\\n", Json::array({5, 6})},
      {"a title that is not text is dropped", "5,6\\n{\"image\": \"AAAA\", \"window\": 7}\\n",
       Json::array({5, 6, Json{{"image", "AAAA"}}})},
      {"garbage after the point", "5,6\\nnot json\\n", Json::array({5, 6})},
  };
  for (const auto& c : cases) {
    // The output sits inside single quotes and is printf's format, so a new case must escape any
    // single quote or percent sign.
    install_py(std::string("printf '") + c.output + "'");
    CommandContext context;
    context.window = std::make_shared<testing::FakeWindow>();
    auto answer = dispatch_command("pick_position", Json::object(), context);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.name;
  }
}

TEST_F(PickPosition, RecaptureTakesThePictureWithTheWindowAway) {
  // Arguments 2 and 3 are x and y, written back as "640,-20" to show that order and sign survive
  // the trip.
  install_py("cat \"$1\" > '" + (root_ / "script").string() + "'\nprintf '%s,%s' \"$2\" \"$3\" > '" +
             (root_ / "args").string() + "'\nprintf '{\"image\": \"QUJD\", \"window\": \"\"}\\n'");
  auto captured = capture_target(window, 640, -20);
  ASSERT_TRUE(captured.ok()) << captured.error();
  // An empty title is still text, so it is kept as "" and not dropped.
  EXPECT_EQ(*captured, (Json{{"image", "QUJD"}, {"window", ""}}));
  EXPECT_EQ(read_all(root_ / "args"), "640,-20");
  EXPECT_EQ(read_all(root_ / "script"), capture_script);
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize", "restore", "focus"}));

  // The launcher succeeds here but prints no JSON. Without a point to fall back on, that is an
  // error for a capture, whereas a pick would just leave the picture out.
  install_py("printf 'nothing\\n'");
  auto refused = capture_target(window, 1, 2);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid output from target capture");
}

struct FailureCase {
  const char* name;
  const char* py_body;  // nullptr: no launcher at all
  const char* error;
};

// A failing exit status outranks anything printed: the timeout case prints the valid point 1,2 and
// still answers the error. Text from stderr follows the prefix unchanged, including its line
// break.
const FailureCase failure_cases[] = {
    {"no_launcher", nullptr, "Failed to execute Python: program not found"},
    {"python_fails", "printf 'Traceback: boom\\n' >&2; exit 1", "Python execution failed: Traceback: boom\n"},
    {"timeout_raises_after_printing", "printf '1,2\\n'; printf 'TimeoutError\\n' >&2; exit 3",
     "Python execution failed: TimeoutError\n"},
    {"not_two_numbers", "printf 'None\\n'", "Invalid output from position picker"},
    {"bad_y", "printf '3,abc\\n'", "Failed to parse y coordinate: invalid digit found in string"},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from PickPosition.
class PickFailure : public PickPosition, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PickFailure, RestoresAndFocusesTheWindowBeforeAnsweringTheError) {
  const auto& c = GetParam();
  if (c.py_body) install_py(c.py_body);
  auto picked = pick_position(window);
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error(), c.error);
  // The same three calls are expected for every row, even when no launcher could be started.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize", "restore", "focus"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PickFailure, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickPosition, ScriptThatCannotBeWrittenIsReportedAfterRestoring) {
  install_py("printf '1,2\\n'");
  // A folder where the file should go cannot be opened as a file.
  std::filesystem::create_directories(scripts_folder() / "pick_position.py");
  // This replaces the whole mode, leaving read, write and search for the owner and nothing for
  // others.
  std::filesystem::permissions(scripts_folder(), std::filesystem::perms::owner_all);
  auto picked = pick_position(window);
  ASSERT_FALSE(picked.ok());
  // rfind with position 0 tests for a prefix. The reason after it comes from the system and may
  // vary, so it only has to be non-empty.
  EXPECT_EQ(picked.error().rfind("Failed to write script: ", 0), 0u) << picked.error();
  EXPECT_GT(picked.error().size(), std::string("Failed to write script: ").size());
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize", "restore", "focus"}));
}

TEST_F(PickPosition, MinimiseFailureEndsThePickBeforeAnyPython) {
  // The launcher would create the file ran, so its absence at the end proves that no Python was
  // started.
  install_py("touch '" + (root_ / "ran").string() + "'\nprintf '1,2\\n'");
  window.fail("minimize", "window is gone");
  auto picked = pick_position(window);
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error(), "window is gone");
  // A window that was not minimised is neither restored nor focused.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize"}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "ran"));
}

TEST_F(PickPosition, RestoreFailureReplacesTheCoordinatesButNotAnEarlierError) {
  window.fail("restore", "cannot restore");
  install_py("printf '1,2\\n'");
  auto picked = pick_position(window);
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error(), "cannot restore");
  // Focus is still tried after restore has failed.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"minimize", "restore", "focus"}));

  // This launcher fails without writing to stderr, so the message ends right after its prefix. The
  // Python error came first and is kept over the one from restore.
  install_py("exit 1");
  picked = pick_position(window);
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error(), "Python execution failed: ");
}

// Unlike minimize and restore, a failing focus leaves the picked point as the answer.
TEST_F(PickPosition, FocusFailureIsIgnored) {
  window.fail("focus", "no focus");
  install_py("printf '9,10\\n'");
  auto picked = pick_position(window);
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(*picked, (Point{9, 10}));
}

}  // namespace
}  // namespace velunda
