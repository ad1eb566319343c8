/*
 * Pins down the Python text generated from recorded actions, first one action at a time and then
 * as whole programs. action() turns JSON into an Action; the table tests compare what
 * generate_action_code makes of it exactly, while the program tests wrap actions with script_with
 * and compare or search the output of generate_program and generate_playback_program. The last
 * test has python3 compile the output. The tests share helpers but no changing state, so they can
 * run in any order.
 */
#include "models/codegen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace velunda {
namespace {

// A JSON text that cannot be read fails the test but does not stop it: the caller goes on with an
// empty Action, and a second mismatch may follow. The error text is only asked for when the check
// has failed.
Action action(std::string_view json) {
  auto parsed = action_from_text(json);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? *parsed : Action{};
}

// One row of the tables below: a test name, the action as JSON, and the exact Python expected. The
// pointers refer to string literals, so rows can be copied freely. PrintTo makes a failure show
// the row's name instead of the raw bytes of the struct.
struct CodeCase {
  const char* name;
  const char* action;
  const char* code;
  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }
};

// Both tables below, Cases and Typing, run through the single test body of this suite. The name of
// a row becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores.
class ActionCode : public ::testing::TestWithParam<CodeCase> {};

// The match is exact, spaces and quotes included. A value of the wrong kind does not make
// generation fail; the expected text is then a raise line. Numeric strings count as numbers, so "
// 0.25 " gives time.sleep(0.25), while "inf" and true are refused. The other way round, the number
// 5 in a text field becomes '5', but a list there is refused. The same field can differ by
// operation: var_name2 must be an identifier for append, yet is quoted text for copy_file.
TEST_P(ActionCode, FillsTheTemplate) { EXPECT_EQ(generate_action_code(action(GetParam().action)), GetParam().code); }

// A missing field keeps its placeholder, as in click({x}, 200, ...), whereas null is refused.
// "auto" drops the delimiter and encoding arguments but is passed on as a sheet name. One nested
// entry without a type empties the whole loop body, even if its neighbour is readable. In a row
// loop, braces around a column name become a lookup: "{{a} {b\n} {}{c}" keeps the first brace,
// turns {a} and {c} into str(row[...]), and leaves the braces with a line break or nothing inside
// as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionCode,
    ::testing::Values(
        CodeCase{"click", R"({"type":"click","x":100,"y":200,"button":"left","duration":0})",
                 "click(100, 200, button='left')"},
        CodeCase{"click_missing_x", R"({"type":"click","y":200,"button":"left"})", "click({x}, 200, button='left')"},
        CodeCase{
            "click_with_picture",
            R"({"type":"click","x":10,"y":20,"button":"right","image":"iVBORw0KGgo=","window":"W","fallback":"fail"})",
            "click_picture('iVBORw0KGgo=', 10, 20, button='right', fallback='fail', step='')"},
        CodeCase{"click_with_picture_and_no_fallback", R"({"type":"click","x":"7","y":8,"image":"AAAA"})",
                 "click_picture('AAAA', 7, 8, button='left', fallback='use recorded position', step='')"},
        CodeCase{"click_with_empty_picture_is_the_plain_click",
                 R"({"type":"click","x":1,"y":2,"button":"left","image":"","window":"W"})",
                 "click(1, 2, button='left')"},
        CodeCase{"click_picture_fallback_is_a_string_literal",
                 R"({"type":"click","x":1,"y":2,"button":"left","image":"AAAA","fallback":"x')\nimport os #"})",
                 "click_picture('AAAA', 1, 2, button='left', fallback='x\\')\\nimport os #', step='')"},
        CodeCase{"click_picture_that_is_not_base64_refused",
                 R"({"type":"click","x":1,"y":2,"button":"left","image":"A'); import os; os.system('x') #"})",
                 "raise ValueError('Click: image must be a PNG picture as base64 text')"},
        CodeCase{"click_picture_that_is_not_text_refused", R"({"type":"click","x":1,"y":2,"image":{"png":"AAAA"}})",
                 "raise ValueError('Click: image must be a PNG picture as base64 text')"},
        CodeCase{"null_refused", R"({"type":"click","x":null,"y":2,"button":"left"})",
                 "raise ValueError('Click: x must be a number')"},
        CodeCase{"wait", R"({"type":"wait","duration":0.5})", "time.sleep(0.5)"},
        CodeCase{"wait_without_fields", R"({"type":"wait"})", "time.sleep({duration})"},
        CodeCase{"wait_float_one", R"({"type":"wait","duration":1.0})", "time.sleep(1.0)"},
        CodeCase{"read_csv_semicolon",
                 R"({"type":"read_csv","var_name":"df","file_path":"C:\\in.csv","delimiter":";","encoding":"auto"})",
                 R"(df = data.read_csv('C:\\in.csv', delimiter=';'))"},
        CodeCase{"read_csv_encoding",
                 R"({"type":"read_csv","var_name":"df","file_path":"p","delimiter":"auto","encoding":"utf-8"})",
                 "df = data.read_csv('p', encoding='utf-8')"},
        CodeCase{"read_csv_tab", R"({"type":"read_csv","var_name":"df","file_path":"p","delimiter":"\t"})",
                 R"(df = data.read_csv('p', delimiter='\t'))"},
        CodeCase{"delimiter_number_as_text", R"({"type":"read_csv","var_name":"df","file_path":"p","delimiter":5})",
                 "df = data.read_csv('p', delimiter='5')"},
        CodeCase{"read_excel_no_sheet", R"({"type":"read_excel","var_name":"df","file_path":"C:/x.xlsx"})",
                 "df = data.read_excel('C:/x.xlsx')"},
        CodeCase{"save_excel_empty_sheet",
                 R"({"type":"save_excel","var_name":"df","file_path":"o.xlsx","sheet_name":""})",
                 "data.save_excel(df, 'o.xlsx')"},
        CodeCase{"save_excel_auto_sheet",
                 R"({"type":"save_excel","var_name":"df","file_path":"o.xlsx","sheet_name":"auto"})",
                 "data.save_excel(df, 'o.xlsx', sheet_name='auto')"},
        CodeCase{"select_columns_array", R"({"type":"select_columns","var_name":"df","columns":["a","b'"]})",
                 R"(df = data.select_columns(df, ['a', 'b\'']))"},
        CodeCase{"select_columns_string", R"({"type":"select_columns","var_name":"df","columns":"a, b,,"})",
                 "df = data.select_columns(df, ['a', 'b'])"},
        CodeCase{"copy_file_paths",
                 R"({"type":"copy_file","file_path":"C:\\new\\table.csv","var_name2":"C:\\new\\table.csv"})",
                 R"(data.copy_file('C:\\new\\table.csv', 'C:\\new\\table.csv'))"},
        CodeCase{"join_unquoted_second_dataset",
                 R"({"type":"join","var_name":"df","var_name2":"df2","join_on":"id","join_how":"inner"})",
                 "df = data.join_data(df, df2, on='id', how='inner')"},
        CodeCase{"quote_in_typed_text", R"({"type":"typetext","text":"it's","interval":0.05})",
                 R"(type_text('it\'s', interval=0.05))"},
        CodeCase{"line_break_in_typed_text", R"({"type":"typetext","text":"a\nb\r","interval":0.05})",
                 R"(type_text('a\nb\r', interval=0.05))"},
        CodeCase{"value_holding_another_placeholder", R"({"type":"typetext","text":"{interval}","interval":1})",
                 "type_text('{interval}', interval=1)"},
        CodeCase{"comment_lines", R"({"type":"comment","text":"one\ntwo\r\nthree"})", "# one\n# two\n# three"},
        CodeCase{"custom_code_unquoted", R"x({"type":"custom","code":"x = 'a'\nprint(x)"})x", "x = 'a'\nprint(x)"},
        CodeCase{"unknown_operation", R"({"type":"Click","x":1})", "# Unknown operation: Click"},
        CodeCase{"loop_without_nested", R"({"type":"loop","iterations":2,"actions":[]})",
                 "for i in range(2):\n    pass  # Add actions here"},
        CodeCase{"loop_nested_unreadable",
                 R"({"type":"loop","iterations":2,"actions":[{"type":"wait","duration":1},{"x":1}]})",
                 "for i in range(2):\n    pass  # Add actions here"},
        CodeCase{
            "loop_with_click_and_wait",
            R"({"type":"loop","iterations":3,"actions":[{"type":"click","x":1,"y":2,"button":"left"},{"type":"wait","duration":0.5}]})",
            "for i in range(3):\n    click(1, 2, button='left')\n    time.sleep(0.5)"},
        CodeCase{
            "loop_custom_two_lines",
            R"({"type":"loop","iterations":1,"actions":[{"type":"custom","code":"if x:\n    y()\n\n"},{"type":"wait","duration":1}]})",
            "for i in range(1):\n    if x:\n        y()\n    time.sleep(1)"},
        CodeCase{
            "loop_in_loop",
            R"({"type":"loop","iterations":2,"actions":[{"type":"loop","iterations":3,"actions":[{"type":"wait","duration":1}]}]})",
            "for i in range(2):\n    for i in range(3):\n        time.sleep(1)"},
        // A body of nothing but comments and blank lines gets a statement Python accepts.
        CodeCase{"loop_all_nested_empty", R"({"type":"loop","iterations":2,"actions":[{"type":"custom","code":""}]})",
                 "for i in range(2):\n    pass"},
        CodeCase{"loop_only_comment", R"({"type":"loop","iterations":2,"actions":[{"type":"comment","text":"a\nb"}]})",
                 "for i in range(2):\n    # a\n    # b\n    pass"},
        CodeCase{
            "loop_blank_custom_code",
            R"({"type":"loop","iterations":2,"actions":[{"type":"custom","code":"  \n\t\n"},{"type":"custom","code":"  # note"}]})",
            "for i in range(2):\n      \n    \t\n      # note\n    pass"},
        CodeCase{"column_loop_only_comment",
                 R"({"type":"loop_columns","var_name":"df","actions":[{"type":"comment","text":"c"}]})",
                 "for col in data.loop_columns(df):\n    # c\n    pass"},
        CodeCase{"row_loop_only_comment",
                 R"({"type":"loop_rows","var_name":"df","actions":[{"type":"comment","text":"r"}]})",
                 "for index, row in df.iterrows():\n    # r\n    pass"},
        CodeCase{
            "inner_loop_only_comment",
            R"({"type":"loop","iterations":2,"actions":[{"type":"loop","iterations":3,"actions":[{"type":"comment","text":"deep"}]}]})",
            "for i in range(2):\n    for i in range(3):\n        # deep\n        pass"},
        CodeCase{
            "comment_then_statement_unchanged",
            R"({"type":"loop","iterations":2,"actions":[{"type":"comment","text":"c"},{"type":"wait","duration":1}]})",
            "for i in range(2):\n    # c\n    time.sleep(1)"},
        CodeCase{
            "row_loop_brace_runs",
            R"({"type":"loop_rows","var_name":"df","actions":[{"type":"typetext","text":"{{a} {b\n} {}{c}","interval":0}]})",
            "for index, row in df.iterrows():\n    type_text('{' + str(row['a']) + ' {b\\n} {}' + str(row['c']) + '', "
            "interval=0)"},
        CodeCase{
            "row_loop_column_in_text",
            R"({"type":"loop_rows","var_name":"df","actions":[{"type":"typetext","text":"Hello {city}!","interval":0.05}]})",
            "for index, row in df.iterrows():\n    type_text('Hello ' + str(row['city']) + '!', interval=0.05)"},
        CodeCase{"braces_stay_literal_outside_row_loops",
                 R"({"type":"typetext","text":"Hello {city}","interval":0.05})",
                 "type_text('Hello {city}', interval=0.05)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each value reaches the program as its field's kind, or not at all: a value of another
// kind turns the step into a line that stops the program and says what is wrong.
INSTANTIATE_TEST_SUITE_P(
    Typing, ActionCode,
    ::testing::Values(
        CodeCase{"text_as_list_refused", R"({"type":"typetext","text":["+__import__(\"os\").getcwd()+"],"interval":0})",
                 "raise ValueError('Type Text: text must be text')"},
        CodeCase{"text_number_as_string", R"({"type":"typetext","text":5,"interval":0})", "type_text('5', interval=0)"},
        CodeCase{"key_as_list_refused", R"({"type":"keypress","key":["a"]})",
                 "raise ValueError('Key Press: key must be text')"},
        CodeCase{"file_path_as_list_refused", R"({"type":"read_csv","var_name":"df","file_path":["+x+"]})",
                 "raise ValueError('Read CSV: file_path must be text')"},
        CodeCase{"duration_code_refused", R"({"type":"wait","duration":"0) or __import__('os').system('true') or (0"})",
                 "raise ValueError('Wait: duration must be a number')"},
        CodeCase{"duration_numeric_string", R"({"type":"wait","duration":" 0.25 "})", "time.sleep(0.25)"},
        CodeCase{"iterations_numeric_string", R"({"type":"loop","iterations":"3"})",
                 "for i in range(3):\n    pass  # Add actions here"},
        CodeCase{"number_not_finite_refused", R"({"type":"wait","duration":"inf"})",
                 "raise ValueError('Wait: duration must be a number')"},
        CodeCase{"number_boolean_refused", R"({"type":"click","x":true,"y":1,"button":"left"})",
                 "raise ValueError('Click: x must be a number')"},
        CodeCase{"x_code_refused", R"x({"type":"click","x":"__import__('os')","y":1,"button":"left"})x",
                 "raise ValueError('Click: x must be a number')"},
        CodeCase{"object_refused", R"({"type":"click","x":1,"y":{},"button":"left"})",
                 "raise ValueError('Click: y must be a number')"},
        CodeCase{"var_name_code_refused", R"({"type":"read_csv","var_name":"import os; df","file_path":"p"})",
                 "raise ValueError('Read CSV: var_name must be a Python identifier that is not a keyword')"},
        CodeCase{"var_name_keyword_refused", R"({"type":"loop_rows","var_name":"class"})",
                 "raise ValueError('Loop Rows: var_name must be a Python identifier that is not a keyword')"},
        CodeCase{"second_frame_refused", R"({"type":"append","var_name":"df","var_name2":"df2)#"})",
                 "raise ValueError('Append Data: var_name2 must be a Python identifier that is not a keyword')"},
        CodeCase{"copy_destination_is_text", R"({"type":"copy_file","file_path":"a","var_name2":"b c'd"})",
                 R"(data.copy_file('a', 'b c\'d'))"},
        CodeCase{"columns_with_numbers_refused", R"({"type":"select_columns","var_name":"df","columns":["a",3]})",
                 "raise ValueError('Select Columns: columns must be a list of texts')"},
        CodeCase{"code_boolean_refused", R"({"type":"custom","code":true})",
                 "raise ValueError('Custom: code must be text')"},
        CodeCase{"delimiter_list_refused", R"({"type":"read_csv","var_name":"df","file_path":"p","delimiter":[","]})",
                 "raise ValueError('Read CSV: delimiter must be text')"},
        CodeCase{"nul_in_comment", "{\"type\":\"comment\",\"text\":\"a\\u0000b\"}",
                 "# a\xEF\xBF\xBD"
                 "b"},
        CodeCase{"nested_misfit_in_loop",
                 R"({"type":"loop","iterations":1,"actions":[{"type":"wait","duration":"x"}]})",
                 "for i in range(1):\n    raise ValueError('Wait: duration must be a number')"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fields are filled by position, so this list must follow the order of AutomationScript's
// members. The fixed timestamp is what makes the "# Generated:" line predictable in the exact
// comparisons.
AutomationScript script_with(std::vector<Action> actions, std::string name = "Demo", std::string description = "") {
  return AutomationScript{std::move(name), std::move(description), std::move(actions), "c", "2025-01-01T00:00:00.000Z",
                          "1.0.0"};
}

// An empty description still takes its line, "# " with the space at its end. The pass line is
// needed because a docstring alone would not show that nothing was recorded, and the test fixes
// both.
TEST(Program, EmptyScriptIsSeventeenLines) {
  EXPECT_EQ(generate_program(script_with({})),
            "# Demo\n"
            "# \n"
            "# Generated: 2025-01-01T00:00:00.000Z\n"
            "\n"
            "from pevrin_windows import (\n"
            "    click, move_mouse, press_key, hold_key,\n"
            "    release_key, type_text, send_keys, data\n"
            ")\n"
            "import time\n"
            "\n"
            "def main():\n"
            "    \"\"\"Main automation script\"\"\"\n"
            "    pass  # No actions recorded\n"
            "\n"
            "\n"
            "if __name__ == '__main__':\n"
            "    main()\n");
}

TEST(Program, BodyKeepsBlankLinesDropsCarriageReturnsAndSkipsEmptyCode) {
  // Three steps yield four body lines. The empty code adds none; the second step gives a = 1, a
  // line of four spaces and b = 2, its final line break adding nothing more; the unknown type
  // becomes a comment.
  std::string program = generate_program(
      script_with({action(R"({"type":"custom","code":""})"),
                   action(R"({"type":"custom","code":"a = 1\r\n\r\nb = 2\r\n"})"), action(R"({"type":"nope"})")}));
  // The searched text runs from the docstring to the two blank lines after the body, so an
  // additional line anywhere in the body would also fail.
  EXPECT_NE(
      program.find(
          "    \"\"\"Main automation script\"\"\"\n    a = 1\n    \n    b = 2\n    # Unknown operation: nope\n\n\n"),
      std::string::npos)
      << program;
  EXPECT_EQ(program.find("No actions recorded"), std::string::npos);
}

// Playback runs the exported program plus the step reporter and a report before
// each top-level step, nested steps included in their parent's: taking those
// out again must give the exported program byte for byte.
TEST(Program, PlaybackProgramIsTheExportedOneWithStepReports) {
  // The second script has four top-level steps, among them one that produces no code and a loop
  // with a nested step. Reports 0 to 3 are expected all the same: the empty step still reports,
  // and the nested wait adds no number of its own.
  const std::vector<AutomationScript> scripts = {
      script_with({}),
      script_with({action(R"({"type":"custom","code":""})"), action(R"({"type":"custom","code":"a = 1\n\nb = 2"})"),
                   action(R"({"type":"loop","iterations":2,"actions":[{"type":"wait","duration":0.1}]})"),
                   action(R"({"type":"nope"})")}),
  };
  // The pattern takes in the four spaces of indentation and the line break, so removing a match
  // leaves no empty line behind. Group 1 is the step's index.
  const std::regex report(R"(    _velunda_step\((\d+)\)\n)");
  for (const auto& script : scripts) {
    std::string playback = generate_playback_program(script);
    std::vector<std::size_t> indices;
    for (std::sregex_iterator it(playback.begin(), playback.end(), report), end; it != end; ++it)
      indices.push_back(std::stoul((*it)[1].str()));
    // Builds 0, 1, 2 and so on, one per action. For the empty script both lists are empty, so no
    // report may appear.
    std::vector<std::size_t> expected(script.actions.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(indices, expected);

    std::string stripped = std::regex_replace(playback, report, "");
    // The reporter block runs from this import up to def main. Both positions must be found before
    // the erase, which uses their difference as its length.
    auto reporter = stripped.find("import os as _velunda_os\n");
    auto main = stripped.find("def main():\n");
    ASSERT_NE(reporter, std::string::npos) << playback;
    ASSERT_NE(main, std::string::npos) << playback;
    // pop removes the variable from the environment while reading it, so processes started by the
    // script do not inherit it. This is checked before the reporter block is erased.
    EXPECT_NE(stripped.find("environ.pop('" + std::string(step_report_fd_variable) + "')"), std::string::npos);
    stripped.erase(reporter, main - reporter);
    EXPECT_EQ(stripped, generate_program(script));
  }
}

// The lines inside a string literal of custom code are the string's text: indenting them
// would change the string the program holds, at any depth.
TEST(Program, LinesContinuingAStringKeepTheirText) {
  // In the first step only the lines starting with s, t and u are indented. The blank line and the
  // one ending the triple-quoted string stay as written, and so does y', which continues a
  // single-quoted string after a backslash. The loop puts its code one level deeper, with eight
  // spaces, and the string's lines still get none.
  std::string program = generate_program(script_with({
      action(R"({"type":"custom","code":"s = \"\"\"a\n\n  b\"\"\"\nt = 'x\\\ny'\nu = 1"})"),
      action(R"({"type":"loop","iterations":1,"actions":[{"type":"custom","code":"v = '''c\n\nd'''\nw = 2"}]})"),
  }));
  EXPECT_NE(program.find("    s = \"\"\"a\n\n  b\"\"\"\n    t = 'x\\\ny'\n    u = 1\n"), std::string::npos) << program;
  EXPECT_NE(program.find("        v = '''c\n\nd'''\n        w = 2\n"), std::string::npos) << program;
}

// Custom steps may call the Code view's own names; the program imports the ones they use
// and is unchanged for scripts that use none.
TEST(Program, ImportsTheViewsNamesThatCustomStepsUse) {
  struct Case {
    const char* actions;
    const char* imports;
  };
  // A name in a comment step does not count, but one in custom code nested in a loop does. Only
  // whole identifiers match, so keyboards, mouse_x and pdf import nothing. The import order is
  // fixed rather than that of use: mouse comes first in the code, inputs first in the import.
  const Case cases[] = {
      {R"j([{"type":"custom","code":"x = 1"},{"type":"comment","text":"keyboard.press('a')"}])j", ""},
      {R"j([{"type":"custom","code":"keyboard.press('tab')"}])j", "from pevrin_windows import keyboard\n"},
      {R"j([{"type":"loop","iterations":1,"actions":[{"type":"custom","code":"mouse.click(1, 2)\ninputs.x()"}]}])j",
       "from pevrin_windows import inputs, mouse\n"},
      {R"j([{"type":"custom","code":"pyperclip.copy('a')\ndf = pd.DataFrame()"}])j",
       "import pyperclip\nimport pandas as pd\n"},
      {R"j([{"type":"custom","code":"keyboards = mouse_x = pdf = 1"}])j", ""},
  };
  for (const auto& c : cases) {
    std::vector<Action> actions;
    // Each element is turned back into text because action() reads text, not a parsed value.
    for (const auto& item : Json::parse(c.actions)) actions.push_back(action(item.dump()));
    std::string program = generate_program(script_with(actions));
    // The text spans everything from import time to def main, so an unexpected import fails the
    // test too, including in the cases that expect none.
    std::string head = "import time\n" + std::string(c.imports) + "\ndef main():";
    EXPECT_NE(program.find(head), std::string::npos) << c.actions << "\n" << program;
  }
}

// A click with a picture names its step, nested ones by their place in the loop, so that
// "Step 2.1 (Click): the target was not found on screen" says which; its import comes only
// with such a click, and playback sends its notes to the progress report.
TEST(Program, PictureClicksNameTheirStepAndImportTheCall) {
  auto with_picture = R"({"type":"click","x":1,"y":2,"button":"left","image":"AAAA"})";
  // Steps are counted from 1 and steps without a picture count as well: the plain click is 1, the
  // loop 2, its wait 2.1, the click inside it 2.2 and the last click 3. The indices in the
  // playback reports start at 0 instead.
  std::string program = generate_program(script_with({
      action(R"({"type":"click","x":1,"y":2,"button":"left"})"),
      action(std::string(R"({"type":"loop","iterations":2,"actions":[{"type":"wait","duration":0},)") + with_picture +
             "]}"),
      action(with_picture),
  }));
  EXPECT_NE(program.find("import time\nfrom pevrin_windows import click_picture\n\ndef main():"), std::string::npos)
      << program;
  EXPECT_NE(program.find("    click(1, 2, button='left')\n"), std::string::npos) << program;
  // The action has no fallback field, so 'use recorded position' here is the generator's default.
  EXPECT_NE(program.find(
                "        click_picture('AAAA', 1, 2, button='left', fallback='use recorded position', step='2.2')\n"),
            std::string::npos)
      << program;
  EXPECT_NE(
      program.find("    click_picture('AAAA', 1, 2, button='left', fallback='use recorded position', step='3')\n"),
      std::string::npos)
      << program;
  EXPECT_EQ(program.find("report_notes_to"), std::string::npos) << "an exported program reports on stderr";

  // A window without an image keeps the click plain, so neither the import nor the note function
  // may appear.
  auto plain = script_with({action(R"({"type":"click","x":1,"y":2,"button":"left","window":"W"})")});
  EXPECT_EQ(generate_program(plain).find("click_picture"), std::string::npos);
  EXPECT_EQ(generate_playback_program(plain).find("_velunda_note"), std::string::npos);
  std::string playback = generate_playback_program(script_with({action(with_picture)}));
  // The line breaks on both sides require a whole line without indentation, so the call stands at
  // module level and not inside main.
  EXPECT_NE(playback.find("\n_velunda_report_notes_to(_velunda_note)\n"), std::string::npos) << playback;
}

// Hostile user text must never break the program: each of these compiles.
TEST(Program, HostileTextsStillCompile) {
  // The shell's exit status tells whether python3 can run at all; without it the test is skipped
  // instead of failing on each program.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  // Each script puts text where it could end a literal, a comment or a block too early: quotes and
  // backslashes in typed text and paths, line breaks in the script's name and in an unknown type,
  // and braces in row loops. The loops holding only comments or blank lines need a pass, as Python
  // rejects an empty block. Compiling checks the syntax only; the programs are not run, and their
  // imports are not resolved.
  std::vector<AutomationScript> scripts = {
      script_with({action(R"({"type":"typetext","text":"it's \"quoted\" \\ back\nslash\u0001","interval":0.05})")},
                  "Name\nwith break", "Description\r\nwith\rbreaks"),
      script_with({action(R"({"type":"comment","text":"first\nsecond\rthird"})")}),
      script_with({action(R"({"type":"copy_file","file_path":"C:\\new\\table.csv","var_name2":"C:\\new\\t'x.csv"})")}),
      script_with(
          {action(R"({"type":"filter","var_name":"df","column":"a'b","filter_operator":"==","filter_value":"x\\"})")}),
      script_with({action(
          R"({"type":"loop_rows","var_name":"df","actions":[{"type":"keypress","key":"{k}'"},{"type":"loop","iterations":2,"actions":[{"type":"typetext","text":"{a'b} {}{","interval":0}]}]})")}),
      script_with(
          {action(R"({"type":"read_csv","var_name":"df","file_path":"a.csv","delimiter":"'","encoding":"\n"})")}),
      script_with({action(R"x({"type":"Click\nprint(1)"})x")}),
      script_with(
          {action(R"({"type":"click","x":1,"y":2,"image":"AAAA","fallback":"'\n\"\"\"","button":"{b}'"})"),
           action(
               R"({"type":"loop_rows","var_name":"df","actions":[{"type":"click","x":1,"y":2,"image":"AAAA","fallback":"{f}'"}]})")}),
      script_with(
          {action(R"({"type":"loop","iterations":2,"actions":[{"type":"comment","text":"only a note"}]})"),
           action(R"({"type":"loop_rows","var_name":"df","actions":[{"type":"custom","code":"\n  \n"}]})"),
           action(
               R"({"type":"loop_columns","var_name":"df","actions":[{"type":"loop","iterations":1,"actions":[{"type":"comment","text":"x"}]}]})")}),
  };
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  auto folder = std::filesystem::temp_directory_path() / ("velunda-codegen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Both programs of a script use the same path. That works because each one is compiled before
    // the next overwrites it.
    for (const auto& program : {generate_program(scripts[i]), generate_playback_program(scripts[i])}) {
      auto path = folder / ("program_" + std::to_string(i) + ".py");
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before python3 reads it.
      std::ofstream(path) << program;
      std::string command = "python3 -m py_compile '" + path.string() + "'";
      // py_compile exits with a nonzero status on a syntax error. EXPECT rather than ASSERT lets
      // the remaining programs be checked and the folder be removed afterwards.
      EXPECT_EQ(std::system(command.c_str()), 0) << program;
    }
  }
  // Also removes the __pycache__ folder that py_compile leaves beside the sources.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velunda
