/*
 * Checks both ends of a dataframe preview: the Python program built from a list of actions, and
 * the reading of what such a program prints. No Python runs here; the first tests search the
 * generated text, and the others pass literal output to read_preview_output. The two ends are tied
 * by the marker lines for start, end and error, so a marker changed in the generated epilogue has
 * to change in the reader and in these tables too.
 */
#include "models/preview.hpp"

#include <gtest/gtest.h>

namespace velunda {
namespace {

// A top-level action keeps its type apart from its fields, while an action nested in a loop is
// plain JSON with "type" among its keys, as in click_json.
Action make_action(std::string type, Json fields = Json::object()) {
  return Action{std::move(type), std::move(fields)};
}

Action comment(const std::string& text) { return make_action("comment", {{"text", text}}); }

Json click_json() { return {{"type", "click"}, {"x", 1}, {"y", 2}, {"button", "left"}}; }

TEST(PreviewProgram, EmptyListIsImportsAndEpilogue) {
  // The whole text is compared, so a changed blank line fails too. print adds a line break to CSV
  // text that already ends in one, which is why most tables below have an empty line before the
  // end marker.
  EXPECT_EQ(preview_program({}, 0, "df"),
            "from pevrin_windows import data\n"
            "import time\n"
            "import io\n"
            "\n"
            "\n"
            "# Export dataframe for preview\n"
            "if 'df' in locals():\n"
            "    output = io.StringIO()\n"
            "    df.to_csv(output, index=False)\n"
            "    print('__DATAFRAME_START__')\n"
            "    print(output.getvalue())\n"
            "    print('__DATAFRAME_END__')\n"
            "else:\n"
            "    print('__ERROR__Dataframe \"df\" not found')\n");
}

// The index is inclusive: 0 runs the first step alone and 1 runs the first two.
TEST(PreviewProgram, RunsStepsUpToTheChosenOneAtModuleLevel) {
  std::vector<Action> actions = {comment("first"), comment("second"), comment("third")};
  auto zero = preview_program(actions, 0, "df");
  // The line break in front of the comment pins it to column zero, showing that the step is not
  // indented into a function.
  EXPECT_NE(zero.find("\n# first\n\n# Export"), std::string::npos);
  EXPECT_EQ(zero.find("# second"), std::string::npos);

  auto middle = preview_program(actions, 1, "df");
  EXPECT_NE(middle.find("\n# first\n# second\n\n# Export"), std::string::npos);
  EXPECT_EQ(middle.find("# third"), std::string::npos);

  // With three actions, 2 is the last valid index and 3 is one past it. The largest 64-bit value
  // catches an index + 1 that wraps to 0 and would drop every step.
  for (std::uint64_t past_end : {std::uint64_t{2}, std::uint64_t{3}, ~std::uint64_t{0}})
    EXPECT_NE(preview_program(actions, past_end, "df").find("\n# first\n# second\n# third\n\n# Export"),
              std::string::npos)
        << past_end;
}

TEST(PreviewProgram, VariableNameInsertedAsGiven) {
  auto program = preview_program({}, 0, "my frame'");
  EXPECT_NE(program.find("if 'my frame'' in locals():\n"), std::string::npos);
  EXPECT_NE(program.find("    my frame'.to_csv(output, index=False)\n"), std::string::npos);
  EXPECT_NE(program.find("print('__ERROR__Dataframe \"my frame'\" not found')\n"), std::string::npos);
}

TEST(PreviewProgram, InputStepsLeftOutAtEveryDepth) {
  // Of these two steps only the wait may survive, as a sleep of 0.5 seconds one level deeper than
  // the outer loop.
  Json inner_loop = {{"type", "loop"},
                     {"iterations", 2},
                     {"actions", Json::array({{{"type", "typetext"}, {"text", "x"}, {"interval", 0.1}},
                                              {{"type", "wait"}, {"duration", 0.5}}})}};
  std::vector<Action> actions = {
      make_action("click", {{"x", 1}, {"y", 2}, {"button", "left"}}),
      make_action("keypress", {{"key", "enter"}}),
      make_action("loop", {{"iterations", 3}, {"actions", Json::array({click_json(), inner_loop})}}),
      make_action("loop", {{"iterations", 4}, {"actions", Json::array({click_json()})}}),
      comment("after"),
  };
  // Index 9 is past the five actions, so all of them are considered.
  auto program = preview_program(actions, 9, "df");
  // Looking for "inputs" also covers the import line, which has no use once the input steps are
  // gone.
  for (auto name : {"click(", "press_key(", "type_text(", "inputs"})
    EXPECT_EQ(program.find(name), std::string::npos) << name;
  // The loop of 4 held nothing but a click. It still appears, with pass as its body, because
  // Python does not accept an empty block.
  EXPECT_NE(program.find("for i in range(3):\n"
                         "    for i in range(2):\n"
                         "        time.sleep(0.5)\n"
                         "for i in range(4):\n"
                         "    pass  # Add actions here\n"
                         "# after\n"),
            std::string::npos)
      << program;
}

TEST(PreviewProgram, NestedListWithAMalformedElementStaysRefused) {
  // The generator treats a list it cannot read as empty; dropping the click must not
  // turn the rest into a readable list.
  Json list = Json::array({click_json(), {{"duration", 1}}});
  // The second element has a duration but no type, which makes the list unreadable. If the click
  // were removed and the rest then accepted, the body would not be the bare pass expected here.
  auto program = preview_program({make_action("loop", {{"iterations", 2}, {"actions", list}})}, 0, "df");
  EXPECT_NE(program.find("for i in range(2):\n    pass  # Add actions here\n"), std::string::npos) << program;
}

// The expected rows include the header as the first row, so a dataframe without data gives one row
// and not an empty table.
struct OutputCase {
  const char* name;
  std::string_view output;
  Table rows;
};

// Only what follows the start line is table text, so an earlier end marker is skipped, and an
// error marker counts as data once the table has begun. The end is the last line that consists of
// the marker: in EndMarkerTextInACell the first one is a cell and the second closes the table.
// Cells are trimmed, no-break spaces included, but commas and line breaks inside quotes stay, and
// a doubled quote becomes a single one.
const OutputCase table_outputs[] = {
    {"Plain", "__DATAFRAME_START__\na,b\n1,2\n\n__DATAFRAME_END__\n", {{"a", "b"}, {"1", "2"}}},
    {"CrLf", "__DATAFRAME_START__\r\na,b\r\n1,2\r\n\r\n__DATAFRAME_END__\r\n", {{"a", "b"}, {"1", "2"}}},
    {"NoFinalLineFeed", "__DATAFRAME_START__\na\n1\n__DATAFRAME_END__", {{"a"}, {"1"}}},
    {"ZeroRowsGivesTheHeader", "__DATAFRAME_START__\ncity,age\n\n__DATAFRAME_END__\n", {{"city", "age"}}},
    {"NothingBetweenMarkers", "__DATAFRAME_START__\n__DATAFRAME_END__\n", {}},
    {"CellsTrimmed", "__DATAFRAME_START__\n a ,\tb\xC2\xA0\n\n__DATAFRAME_END__\n", {{"a", "b"}}},
    {"QuotedCellsStayWhole",
     "__DATAFRAME_START__\ncity,note\n\"Berlin, Germany\",\"two\nlines \"\"quoted\"\"\"\n\n__DATAFRAME_END__\n",
     {{"city", "note"}, {"Berlin, Germany", "two\nlines \"quoted\""}}},
    {"StepsPrintBeforeStart",
     "loaded 3 rows\nx __ERROR__ y\n__DATAFRAME_END__\n__DATAFRAME_START__\na\n1\n\n__DATAFRAME_END__\n",
     {{"a"}, {"1"}}},
    {"ErrorMarkerInACellLine",
     "__DATAFRAME_START__\nnote\n__ERROR__boom\n\n__DATAFRAME_END__\n",
     {{"note"}, {"__ERROR__boom"}}},
    {"ErrorMarkerInsideARow",
     "__DATAFRAME_START__\na,b,c\nx,__ERROR__,y\n\n__DATAFRAME_END__\n",
     {{"a", "b", "c"}, {"x", "__ERROR__", "y"}}},
    {"EndMarkerTextInACell",
     "__DATAFRAME_START__\nc\n__DATAFRAME_END__\n\n__DATAFRAME_END__\n",
     {{"c"}, {"__DATAFRAME_END__"}}},
    {"EndMarkerInAQuotedCell",
     "__DATAFRAME_START__\nc\n\"x\n__DATAFRAME_END__\ny\"\n\n__DATAFRAME_END__\n",
     {{"c"}, {"x\n__DATAFRAME_END__\ny"}}},
};

class PreviewTable : public testing::TestWithParam<OutputCase> {};

TEST_P(PreviewTable, ReadsTheTable) {
  auto rows = read_preview_output(GetParam().output);
  // Stops the test before the rows of a failed read are dereferenced.
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PreviewTable, testing::ValuesIn(table_outputs),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingOutputCase {
  const char* name;
  std::string_view output;
  std::string_view message;
};

// An error line ahead of the start marker wins even when a complete table follows. Its message
// stops at the line's end or at the next error marker, so "first__ERROR__second" gives "first",
// and it may be empty. Otherwise the start is looked for before the end, and an end that comes
// earlier does not count. Both markers must fill a whole line.
const FailingOutputCase failing_outputs[] = {
    {"MissingVariable", "__ERROR__Dataframe \"df\" not found\n", "Dataframe \"df\" not found"},
    {"MissingVariableAfterStepOutput", "step says hi\n__ERROR__Dataframe \"df\" not found\r\n",
     "Dataframe \"df\" not found"},
    {"ErrorUpToTheNextMarker", "__ERROR__first__ERROR__second\n", "first"},
    {"EmptyError", "__ERROR__\n", ""},
    {"StepErrorLineBeforeTheTable", "__ERROR__bad input\n__DATAFRAME_START__\na\n\n__DATAFRAME_END__\n", "bad input"},
    {"NoOutput", "", "Dataframe start marker not found"},
    {"NoMarkers", "hello\n", "Dataframe start marker not found"},
    {"StartMarkerNotAWholeLine", "x__DATAFRAME_START__\na\n__DATAFRAME_END__\n", "Dataframe start marker not found"},
    {"StartWithoutEnd", "__DATAFRAME_START__\na,b\n1,2\n", "Dataframe end marker not found"},
    {"EndBeforeStart", "__DATAFRAME_END__\n__DATAFRAME_START__\na\n", "Dataframe end marker not found"},
    {"EndMarkerNotAWholeLine", "__DATAFRAME_START__\na\n__DATAFRAME_END__x\n", "Dataframe end marker not found"},
};

class PreviewFailure : public testing::TestWithParam<FailingOutputCase> {};

TEST_P(PreviewFailure, AnswersTheError) {
  auto rows = read_preview_output(GetParam().output);
  ASSERT_FALSE(rows.ok());
  // The message is compared in full, so a carriage return left over from the output would fail the
  // case.
  EXPECT_EQ(rows.error(), GetParam().message);
}

// The instance name Outputs can be used again because the fixture differs; within this table the
// case names must be unique.
INSTANTIATE_TEST_SUITE_P(Outputs, PreviewFailure, testing::ValuesIn(failing_outputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velunda
