/*
 * Checks how commands are found by name, which thread each is routed to, and how their JSON
 * arguments are decoded. Most tests go through `call`, which parses argument text and hands the
 * value to `dispatch_command` with a default `CommandContext`. The parameterized suite feeds it
 * one bad input per case and compares the whole error text, so a change of wording shows up here.
 * The last tests cover what decoding lets through: a null path, extra keys, and arguments that are
 * no object.
 */
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include "models/json_reader.hpp"

namespace velunda {
namespace {

// Arguments are given as text, so numbers such as `-1` and `1.5` reach the decoder as the JSON
// reader delivers them.
Result<Json> call(std::string_view name, std::string_view args) {
  auto parsed = parse_json_text(args);
  // A non-fatal check: bad test input is reported, and the call goes on with an empty object
  // instead of dereferencing a failed result.
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return dispatch_command(name, parsed.ok() ? *parsed : Json::object(), CommandContext{});
}

// A script with no actions, kept as text so that tests can splice it into a larger argument
// object. They append the closing brace of that outer object themselves.
const char* script_json =
    R"({"name":"N","description":"","actions":[],"created_at":"c","modified_at":"m","version":"1.0.0"})";

// The equal sizes together with a lookup of each listed name mean that a new command fails this
// test until it is added here with its thread. Lookup is by name, so the order of the list is not
// checked.
TEST(CommandTable, RoutesEveryCommandWithItsThread) {
  // Three commands a row, in the order of the table.
  // clang-format off
  std::vector<std::pair<std::string_view, RunOn>> expected = {
      {"get_python_info", RunOn::task},    {"start_recording", RunOn::task}, {"stop_recording", RunOn::task},
      {"play_script", RunOn::task},        {"play_actions", RunOn::task},    {"save_script", RunOn::task},
      {"load_script", RunOn::task},        {"export_python", RunOn::task},   {"generate_python_code", RunOn::direct},
      {"load_csv_data", RunOn::task},      {"load_json_data", RunOn::task},  {"detect_csv_columns", RunOn::task},
      {"execute_until_step", RunOn::task}, {"select_file", RunOn::task},     {"select_folder", RunOn::task},
      {"save_file_dialog", RunOn::task},   {"pick_position", RunOn::task},   {"stop_playback", RunOn::direct},
      {"write_recovery_file", RunOn::task}, {"read_recovery_file", RunOn::task}, {"remove_recovery_file", RunOn::task},
      {"stage_recovery_parts", RunOn::task}, {"list_interrupted_saves", RunOn::task},
      {"restore_interrupted_save", RunOn::task}, {"discard_interrupted_save", RunOn::task}, {"stop_preview", RunOn::direct},
      {"check_python_syntax", RunOn::task}, {"capture_target", RunOn::task}};
  // clang-format on
  ASSERT_EQ(command_names().size(), expected.size());
  for (const auto& [name, run_on] : expected) {
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(command_run_on(name).has_value()) << name;
    EXPECT_EQ(*command_run_on(name), run_on) << name;
  }
}

// `args` is a `std::string` because one case is joined from pieces at run time. GoogleTest finds
// `PrintTo` by argument lookup and shows the case name in failures instead of the raw bytes of the
// struct.
struct ArgumentCase {
  const char* name;
  const char* command;
  std::string args;
  const char* message;
  friend void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class ArgumentErrors : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentErrors, AnswerBeforeAnyHandlerRuns) {
  auto result = call(GetParam().command, GetParam().args);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().message);
}

// Names match exactly: another letter case or a trailing space is an unknown command, and the
// space is repeated in the message. Arguments fail in a fixed order: with `{"stepIndex": "x"}` the
// missing `actions` is reported, not the wrong type of `stepIndex`. The lambda turns each case
// name into a test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"unknown", "foo", "{}", "command foo not found"},
        ArgumentCase{"letter_case", "Load_script", "{}", "command Load_script not found"},
        ArgumentCase{"trailing_space", "load_script ", "{}", "command load_script  not found"},
        ArgumentCase{"missing_path", "load_script", "{}",
                     "invalid args `path` for command `load_script`: command load_script missing required key path"},
        ArgumentCase{"path_not_string", "load_script", R"({"path": 5})",
                     "invalid args `path` for command `load_script`: invalid type: integer `5`, expected a string"},
        ArgumentCase{"script_missing_member", "generate_python_code", R"({"script": {"name": "N"}})",
                     "invalid args `script` for command `generate_python_code`: missing field `description`"},
        ArgumentCase{
            "step_negative", "execute_until_step", R"({"actions": [], "stepIndex": -1, "varName": "df"})",
            "invalid args `stepIndex` for command `execute_until_step`: invalid value: integer `-1`, expected u64"},
        ArgumentCase{"step_fraction", "execute_until_step", R"({"actions": [], "stepIndex": 1.5, "varName": "df"})",
                     "invalid args `stepIndex` for command `execute_until_step`: invalid type: floating point `1.5`, "
                     "expected u64"},
        ArgumentCase{"first_failing_argument_wins", "execute_until_step", R"({"stepIndex": "x"})",
                     "invalid args `actions` for command `execute_until_step`: command execute_until_step missing "
                     "required key actions"},
        ArgumentCase{
            "optional_wrong_type", "select_file", R"({"filterName": 1})",
            "invalid args `filterName` for command `select_file`: invalid type: integer `1`, expected a string"},
        ArgumentCase{
            "part_number_negative", "write_recovery_file",
            std::string(R"({"order": [1, -2], "script": )") + script_json + "}",
            "invalid args `order` for command `write_recovery_file`: invalid value: integer `-2`, expected u64"},
        ArgumentCase{
            "part_without_actions", "stage_recovery_parts", R"({"parts": [[1]]})",
            "invalid args `parts` for command `stage_recovery_parts`: a part is a pair of its number and its actions"},
        ArgumentCase{"part_with_a_bad_action", "stage_recovery_parts", R"({"parts": [[1, [{"duration": 1}]]]})",
                     "invalid args `parts` for command `stage_recovery_parts`: missing field `type`"}),
    [](const auto& info) { return std::string(info.param.name); });

// "No path provided" is not an `invalid args` text: the null got past decoding and was refused
// later. The second call succeeds despite its unknown key, and its code opens with the script's
// name, `N`, as a comment.
TEST(CommandTable, NullPathPassesDecodingAndExtraKeysAreIgnored) {
  auto saved = call("save_script", std::string(R"({"path": null, "extra": 1, "script": )") + script_json + "}");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "No path provided");
  auto code = call("generate_python_code", std::string(R"({"unknown": [1], "script": )") + script_json + "}");
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_TRUE(code->get<std::string>().starts_with("# N\n"));
}

// Calls `dispatch_command` directly with an array; the error is the same as for an empty object in
// the `missing_path` case.
TEST(CommandTable, ArgumentsThatAreNotAnObjectCountAsMissing) {
  auto result = dispatch_command("load_script", Json::array(), CommandContext{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "invalid args `path` for command `load_script`: command load_script missing required key path");
}

}  // namespace
}  // namespace velunda
