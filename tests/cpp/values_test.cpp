/*
 * Checks the validation that action values pass before they are used as Python code or text. JSON
 * is first turned into actions, then the check goes through them, nested loops included, and
 * either accepts them or returns a message naming the step and the field. The parameterised cases
 * compare that message word for word, so a change of wording or of a step's title must be made
 * here too. The remaining tests cover the loop nesting limit and the separate rules for numbers,
 * base64 text and Python names.
 */
#include "models/values.hpp"

#include <gtest/gtest.h>

namespace velunda {
namespace {

// Uses EXPECT because ASSERT can only be used in a function returning void. JSON that does not
// convert marks the test as failed and yields an empty list, so the caller can go on.
std::vector<Action> actions(std::string_view json) {
  auto parsed = actions_from_json(Json::parse(json));
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? *parsed : std::vector<Action>{};
}

struct CheckCase {
  const char* name;
  const char* actions;
  const char* error;  // empty: accepted
  // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
  // of the struct.
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class CheckValues : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckValues, NamesStepAndField) {
  auto checked = check_action_values(actions(GetParam().actions));
  if (std::string_view(GetParam().error).empty()) {
    EXPECT_TRUE(checked.ok()) << checked.error();
  } else {
    // Stops here when the values were accepted, since there is then no error to read.
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), GetParam().error);
  }
}

// Step numbers count from 1, with a dot for each loop entered: in nested_step the bad name is in
// the second action of the loop at step 2, hence 2.2. The first case shows what is let through,
// such as a number given as text and a text given as a number. A null frame name is refused like a
// bad one, and so is dfé, although Python itself would take it. The x in some raw string
// delimiters is needed where the JSON holds a closing parenthesis right before a double quote,
// which would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckValues,
    ::testing::Values(
        CheckCase{"typed_document",
                  R"([{"type":"click","x":1,"y":"2","button":"left","duration":0},{"type":"typetext","text":7},
                      {"type":"select_columns","var_name":"df","columns":"a, b"},{"type":"custom","code":"x = {1}"},
                      {"type":"Click","x":[1]},{"type":"loop","data_source":""}])",
                  ""},
        CheckCase{"third_step_text_as_list", R"([{"type":"wait","duration":1},{"type":"comment","text":"c"},
                      {"type":"typetext","text":["x"]}])",
                  "Step 3 (Type Text): text must be text"},
        CheckCase{"unused_field_still_read", R"x([{"type":"click","x":1,"y":1,"button":"left","duration":"1)"}])x",
                  "Step 1 (Click): duration must be a number"},
        CheckCase{"nested_step", R"([{"type":"wait","duration":1},{"type":"loop","iterations":2,"actions":[
                      {"type":"wait","duration":1},{"type":"loop_rows","var_name":"df; import os"}]}])",
                  "Step 2.2 (Loop Rows): var_name must be a Python identifier that is not a keyword"},
        CheckCase{"null_frame_name", R"([{"type":"read_excel","var_name":null,"file_path":"p"}])",
                  "Step 1 (Read Excel): var_name must be a Python identifier that is not a keyword"},
        CheckCase{"loop_count_as_code", R"x([{"type":"loop","iterations":"__import__('os')"}])x",
                  "Step 1 (Loop): iterations must be a number"},
        CheckCase{"frame_name_keyword", R"([{"type":"read_csv","var_name":"None","file_path":"p"}])",
                  "Step 1 (Read CSV): var_name must be a Python identifier that is not a keyword"},
        CheckCase{"frame_name_not_ascii", R"([{"type":"read_csv","var_name":"dfé","file_path":"p"}])",
                  "Step 1 (Read CSV): var_name must be a Python identifier that is not a keyword"},
        CheckCase{"click_picture_and_its_title", R"([{"type":"click","x":1,"y":2,"image":"iVBORw0KGgo=",
                      "window":"it's \"mine\"","fallback":"fail"},{"type":"click","x":1,"y":2,"image":""}])",
                  ""},
        CheckCase{"click_picture_as_code", R"x([{"type":"wait","duration":1},{"type":"click","x":1,"y":2,
                      "image":"AAAA'); import os #"}])x",
                  "Step 2 (Click): image must be a PNG picture as base64 text"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of `loops` loops, one inside the other, the innermost holding a wait.
std::vector<Action> nested_loops(std::size_t loops) {
  // Built from the inside out: each round wraps the list so far in one more loop, so 0 loops leave
  // just the wait.
  Json inner = Json::array({Json{{"type", "wait"}, {"duration", 1}}});
  for (std::size_t i = 0; i < loops; ++i)
    inner = Json::array({Json{{"type", "loop"}, {"iterations", 1}, {"actions", std::move(inner)}}});
  return *actions_from_json(inner);
}

TEST(CheckValues, LoopsNestUpToTheCatalogsLimit) {
  // Pins the limit that the 32 and 33 below rely on; if the catalog's limit changes, this fails
  // first.
  ASSERT_EQ(max_loop_nesting(), 32u);
  EXPECT_TRUE(check_action_values(nested_loops(32)).ok());
  auto deeper = check_action_values(nested_loops(33));
  ASSERT_FALSE(deeper.ok());
  // The error names the innermost loop, the 33rd. Its path is the outermost loop's 1 followed by
  // 32 times .1, one for each level further in.
  std::string step = "1";
  for (int i = 0; i < 32; ++i) step += ".1";
  EXPECT_EQ(deeper.error(), "Step " + step + " (Loop): loops may be nested at most 32 deep");
}

TEST(NumberValue, ReadsOnlyWholeFiniteNumbers) {
  // The expected text is the number as it is written out, not always as given: -1.5e3 with spaces
  // around it becomes -1500.0. No value means refused, as for 1e400, which is too large for a
  // double, or for true, which does not count as 1.
  struct {
    Json value;
    std::optional<std::string> text;
  } cases[] = {{Json(3), "3"},
               {Json(0.5), "0.5"},
               {Json("12"), "12"},
               {Json(" -1.5e3 "), "-1500.0"},
               {Json("1e400"), std::nullopt},
               {Json("nan"), std::nullopt},
               {Json("0x10"), std::nullopt},
               {Json("1 2"), std::nullopt},
               {Json(""), std::nullopt},
               {Json(true), std::nullopt},
               {Json::array({1}), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(number_value(c.value), c.text) << c.value.dump();
}

// Length must be a multiple of four, with at most two equals signs and only at the very end; empty
// text passes. The URL variant's - and _ are refused, as is a line feed after a complete group.
TEST(Base64Text, WholeGroupsOfTheStandardAlphabet) {
  for (const char* text : {"", "AAAA", "iVBORw0KGgo=", "ab+/Zz==", "QUJD"}) EXPECT_TRUE(is_base64_text(text)) << text;
  for (const char* text : {"A", "AAA", "AA=A", "A===", "ab-_", "AAAA\n", "AAA'", "====", "AA==AAAA"})
    EXPECT_FALSE(is_base64_text(text)) << text;
}

// Python reserves match and type only in certain statements, so both remain usable as names. A
// trailing line feed is enough to refuse a name.
TEST(PythonName, IdentifiersThatAreNotKeywords) {
  for (const char* name : {"df", "_", "df2", "Data_Frame", "match", "type"}) EXPECT_TRUE(is_python_name(name)) << name;
  for (const char* name : {"", "2df", "d f", "df-2", "class", "True", "lambda", "a.b", "df\n"})
    EXPECT_FALSE(is_python_name(name)) << name;
  EXPECT_FALSE(check_data_frame_name("x'); import os #").ok());
}

}  // namespace
}  // namespace velunda
