/*
 * Checks how script and action JSON is read and written back: exact output layout, number and
 * string spelling, and the wording and position of reader errors. Text goes through the parse
 * functions to a result that holds either a value or an error, and the writers turn the value back
 * into text for comparison. Parameterized tables cover numbers and script errors, while plain
 * tests cover nesting, escapes, depth and UTF-8. Expected strings are compared byte for byte, so a
 * change in wording, spacing or column counting shows up here.
 */
#include <gtest/gtest.h>

#include "models/json_reader.hpp"
#include "models/json_writer.hpp"
#include "models/script.hpp"

namespace velunda {
namespace {

// Wraps an action list in an otherwise complete one-line script, so that a test can vary the
// actions alone. The text before the list is 44 bytes long, which puts its "[" at column 45.
// Columns expected elsewhere build on that, so changing the name or the spacing here shifts them.
std::string document(std::string_view actions = "[]") {
  return R"({"name": "N", "description": "", "actions": )" + std::string(actions) +
         R"(, "created_at": "c", "modified_at": "m", "version": "1.0.0"})";
}

TEST(ScriptDocument, WritesMembersInOrderIndentedWithoutFinalLineFeed) {
  // The input has its members in reverse order, plus an unknown "author", so the output can match
  // only if the writer sets the order itself and unknown members are dropped. The values 5 and 5.0
  // stand side by side to show that integer and floating point stay distinct.
  auto script = script_from_text(R"({"version": "1.0.0", "modified_at": "m", "created_at": "c",
      "actions": [{"type": "click", "x": 5, "y": 5.0, "button": "left"}, {"type": "loop", "actions": []}],
      "description": "line\nbreak", "name": "Привет é", "author": "dropped"})");
  ASSERT_TRUE(script.ok()) << script.error();
  EXPECT_EQ(script_to_text(*script),
            "{\n"
            "  \"name\": \"Привет é\",\n"
            "  \"description\": \"line\\nbreak\",\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"type\": \"click\",\n"
            "      \"x\": 5,\n"
            "      \"y\": 5.0,\n"
            "      \"button\": \"left\"\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"loop\",\n"
            "      \"actions\": []\n"
            "    }\n"
            "  ],\n"
            "  \"created_at\": \"c\",\n"
            "  \"modified_at\": \"m\",\n"
            "  \"version\": \"1.0.0\"\n"
            "}");
}

TEST(ScriptDocument, EmptyActionListAndTypeOnlyAction) {
  auto empty = script_from_text(document());
  ASSERT_TRUE(empty.ok());
  EXPECT_NE(script_to_text(*empty).find("\"actions\": [],"), std::string::npos);
  // Blanks around the object are accepted, and the capital in "Click" survives. The type is held
  // apart from the other members, which is why fields ends up empty.
  auto action = action_from_text(R"( {"type":"Click"} )");
  ASSERT_TRUE(action.ok());
  EXPECT_EQ(action->action_type, "Click");
  EXPECT_TRUE(action->fields.empty());
}

TEST(ScriptDocument, NestedValuesKeepTheirKeyOrderAndMalformedNestedActionsStillRead) {
  // The inner list holds an object without a type and a bare 7. Both would be errors in the
  // script's own action list, but nested ones are kept as plain JSON. The keys z before a, and b
  // before a, would come out swapped from a container that sorts its keys.
  const char* actions = R"([{"type": "loop", "actions": [{"z": 1, "a": 2}, 7, {"type": "wait", "b": 1, "a": 2}]}])";
  auto script = script_from_text(document(actions));
  ASSERT_TRUE(script.ok()) << script.error();
  EXPECT_EQ(action_to_compact_text(script->actions[0]),
            R"({"type":"loop","actions":[{"z":1,"a":2},7,{"type":"wait","b":1,"a":2}]})");
}

struct NumberCase {
  const char* name;
  const char* in;
  const char* out;
  // GoogleTest finds this by argument lookup and prints the case by name in its messages instead
  // of dumping the struct's bytes.
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, RoundTripsByTheNumberRule) {
  auto value = parse_json_text(GetParam().in);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(json_text(*value), GetParam().out);
}

// The table pins where the notation switches: 1e15 is written out with ".0" while 1e16 keeps its
// exponent, and 0.00001 stays decimal while 0.000001 becomes 1e-6. Integers stay exact from the
// signed 64-bit minimum to the unsigned maximum; one more, 18446744073709551616, becomes a double
// and is rounded. Case names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    ::testing::Values(NumberCase{"integer", "5", "5"}, NumberCase{"negative", "-3", "-3"},
                      NumberCase{"float_one", "5.0", "5.0"}, NumberCase{"tenth", "0.1", "0.1"},
                      NumberCase{"interval", "0.05", "0.05"}, NumberCase{"e16", "1e16", "1e16"},
                      NumberCase{"e15", "1e15", "1000000000000000.0"}, NumberCase{"small", "1.5e-7", "1.5e-7"},
                      NumberCase{"boundary_small", "0.00001", "0.00001"}, NumberCase{"below", "0.000001", "1e-6"},
                      NumberCase{"big_exp", "1.5E+300", "1.5e300"}, NumberCase{"zero_float", "0.0", "0.0"},
                      NumberCase{"u64_max", "18446744073709551615", "18446744073709551615"},
                      NumberCase{"i64_min", "-9223372036854775808", "-9223372036854775808"},
                      NumberCase{"beyond_u64", "18446744073709551616", "1.8446744073709552e19"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  // An owning string, because several cases build their text at run time with document().
  std::string text;
  const char* message;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, GiveTheReaderMessageWithPosition) {
  auto script = script_from_text(GetParam().text);
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error(), GetParam().message);
}

// A column names the last byte read when the error is raised. For "[true]" the list opens at
// column 45 and "true" fills 46 to 49, hence 49. A missing field is noticed at the closing brace,
// a duplicate at the closing quote of the second key. Empty input has read nothing and gives
// column 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrors,
    ::testing::Values(
        ErrorCase{"missing_created_at",
                  R"({"name": "N", "description": "", "actions": [], "modified_at": "m", "version": "v"})",
                  "missing field `created_at` at line 1 column 83"},
        ErrorCase{"duplicate_name", "{\"name\": \"a\",\n \"name\": \"b\"}",
                  "duplicate field `name` at line 2 column 7"},
        ErrorCase{"name_is_number", R"({"name": 5})",
                  "invalid type: integer `5`, expected a string at line 1 column 10"},
        ErrorCase{"not_an_object", "[1]",
                  "invalid type: sequence, expected struct AutomationScript at line 1 column 3"},
        ErrorCase{"action_not_object", document("[true]"),
                  "invalid type: boolean `true`, expected struct Action at line 1 column 49"},
        ErrorCase{"action_without_type", document(R"([{"x": 1}])"), "missing field `type` at line 1 column 53"},
        ErrorCase{"duplicate_type", document(R"([{"type": "a", "type": "b"}])"),
                  "duplicate field `type` at line 1 column 65"},
        ErrorCase{"trailing_text", document() + " x", "trailing characters at line 1 column 108"},
        ErrorCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading from an already parsed value gives the same messages without the "at line" part, since
// such a value carries no position.
TEST(ScriptDocument, ValueReadingUsesTheSameFixedTexts) {
  auto missing = script_from_json(Json::parse(R"({"name": "N"})"));
  EXPECT_EQ(missing.error(), "missing field `description`");
  auto wrong = script_from_json(Json::parse(R"({"name": 1.5})"));
  EXPECT_EQ(wrong.error(), "invalid type: floating point `1.5`, expected a string");
  EXPECT_EQ(script_from_json(Json::array()).error(), "invalid type: sequence, expected struct AutomationScript");
  EXPECT_EQ(actions_from_json(Json::parse(R"([{"type": 3}])")).error(), "invalid type: integer `3`, expected a string");
}

TEST(ScriptDocument, StringsUseTheFileEscapes) {
  Action action{"typetext", Json::object()};
  action.fields["text"] = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f é");
  EXPECT_EQ(action_to_compact_text(action), R"({"type":"typetext","text":"q\"b\\s/\b\f\n\r\t\u0001\u001f é"})");
  auto back = action_from_text(action_to_compact_text(action));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->fields["text"], action.fields["text"]);
}

TEST(JsonReader, DepthLimitIs128Levels) {
  // Exactly 128 open brackets pass; the 129th is refused at its own column.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_TRUE(parse_json_text(ok).ok());
  auto rejected = parse_json_text(deep);
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "recursion limit exceeded at line 1 column 129");
  // Far deeper input is refused without recursing into it.
  EXPECT_FALSE(parse_json_text(std::string(1'000'000, '[')).ok());
}

TEST(JsonReader, SurrogatePairsAndBadEscapes) {
  // The two halves combine to U+1F600, which is four bytes in UTF-8. A lone high half is an error.
  EXPECT_EQ(parse_json_text(R"("\ud83d\ude00")")->get<std::string>(), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(parse_json_text(R"("\ud83d")").ok());
  EXPECT_FALSE(parse_json_text(R"("\q")").ok());
  EXPECT_FALSE(parse_json_text("\"a\nb\"").ok());
  EXPECT_FALSE(parse_json_text("[1,]").ok());
  EXPECT_FALSE(parse_json_text("01").ok());
}

// A number beyond a double is refused where it stands; one below the smallest double
// reads as zero with its sign. Neither may come out as whatever was in memory.
TEST(JsonReader, OutOfRangeNumbers) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;  // the value written back, or the error
  } cases[] = {
      {"huge", "1e400", "number out of range at line 1 column 5"},
      {"huge_negative", "[1, -1e400]", "number out of range at line 1 column 10"},
      {"huge_mantissa", "[\n 1797693134862315807937289714053034150799341327710e260]",
       "number out of range at line 2 column 54"},
      {"beyond_double_integer", "[" + std::string(400, '9') + "]", "number out of range at line 1 column 401"},
      {"exponent_with_many_digits", "1e99999999999999999999999", "number out of range at line 1 column 25"},
      {"tiny", "1e-400", "0.0"},
      {"tiny_negative", "-1e-400", "-0.0"},
      {"tiny_in_array", "[1e-400, 2.5e-330, 0.0000001e-320]", "[0.0,0.0,0.0]"},
      {"tiny_exponent_with_many_digits", "123.456e-99999999999999999999999", "0.0"},
      {"large_but_fine", "1.7976931348623157e308", "1.7976931348623157e308"},
      {"smallest_subnormal", "5e-324", "5e-324"},
  };
  for (const auto& c : cases) {
    auto value = parse_json_text(c.text);
    // One comparison serves both outcomes: a wrongly accepted number shows its written value, a
    // wrongly refused one its message. Errors point at the number's last digit, so "[1, -1e400]"
    // gives column 10.
    EXPECT_EQ(value.ok() ? json_text(*value) : value.error(), c.expected) << c.name;
  }
}

// Script text reaches the generator and the file: 1e400 is refused there too.
TEST(ScriptDocument, OutOfRangeNumberInAnActionIsAnError) {
  // With the list opening at column 45, 1e400 fills columns 75 to 79.
  auto script = script_from_text(document(R"([{"type": "wait", "duration": 1e400}])"));
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error(), "number out of range at line 1 column 79");
}

// The place of a broken UTF-8 sequence, counted in bytes like every other position.
TEST(JsonReader, InvalidUtf8IsReportedWhereItIs) {
  // The column is that of the sequence's first byte, even when a later byte is the wrong or absent
  // one: the cut-off E2 82 is reported at 2, just after the quote. ED A0 80 is an encoded
  // surrogate, which UTF-8 forbids, while the valid C3 A9 on the line before passes.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"first_byte", "\xFF", "invalid UTF-8 at line 1 column 1"},
      {"in_a_string", "[\"caf\xE9\"]", "invalid UTF-8 at line 1 column 6"},
      {"later_line", "{\n  \"a\": \"\xC3\xA9\",\n  \"b\": \"\xED\xA0\x80\"\n}", "invalid UTF-8 at line 3 column 9"},
      {"truncated_at_end", "\"\xE2\x82", "invalid UTF-8 at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto value = parse_json_text(c.text);
    ASSERT_FALSE(value.ok()) << c.name;
    EXPECT_EQ(value.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace velunda
