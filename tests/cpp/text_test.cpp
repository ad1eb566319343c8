/*
 * Checks the helpers that find or replace invalid UTF-8 and the one that writes text as a Python
 * string literal. The UTF-8 tests go through tables of byte strings, with much the same malformed
 * sequences for finding and for replacing. Literals are first compared with their exact spelling,
 * then sent through a real python3 and back as JSON, so that test needs the interpreter on the
 * path.
 */
#include "models/text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "models/json_reader.hpp"

namespace velunda {
namespace {

using namespace std::string_literals;

// The offset is where the bad sequence starts, not where it breaks off: three letters followed by
// two bytes of a three-byte sequence give 3, not 5.
TEST(InvalidUtf8Offset, PointsAtTheFirstBadSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t offset;
  };
  constexpr auto none = std::string_view::npos;
  const Case cases[] = {
      {"empty", "", none},
      {"ascii longer than a word", "abcdefghijklmnopqrstuvwxyz", none},
      {"every sequence length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", none},
      {"bad byte after an ascii run", "abcdefghij\xFFz", 10},
      {"lone continuation byte", "ab\x80", 2},
      {"truncated at the end", "abc\xE2\x82", 3},
      {"overlong form", "\xC0\xAF", 0},
      {"surrogate", "x\xED\xA0\x80", 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invalid_utf8_offset(c.bytes), c.offset) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.offset == none) << c.name;
  }
}

// A cut-off but otherwise well-formed sequence becomes one replacement, while bytes that cannot
// belong together are replaced one by one. E2 82 before z gives one; ED A0 80 gives three, since
// A0 may not follow ED and the two bytes left are lone continuations.
TEST(DecodeUtf8Lossy, ReplacesEachInvalidSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // U+FFFD, the replacement character, as UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"valid text unchanged", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"latin-1 bytes", "caf\xE9 na\xEFve", "caf" + r + " na" + r + "ve"},
      {"lone continuation bytes", "\x80\xBF", r + r},
      {"truncated sequence is one replacement", "a\xE2\x82z", "a" + r + "z"},
      {"truncated at the end", "a\xF0\x9F\x98", "a" + r},
      {"overlong form", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.name;
}

TEST(PythonStringLiteral, EscapesIntoSingleQuotes) {
  EXPECT_EQ(python_string_literal("plain text"), "'plain text'");
  EXPECT_EQ(python_string_literal("it's"), R"('it\'s')");
  // The last backslash must be doubled too, or it would escape the closing quote.
  EXPECT_EQ(python_string_literal(R"(C:\data\)"), R"('C:\\data\\')");
  EXPECT_EQ(python_string_literal("a\nb\rc"), R"('a\nb\rc')");
  // The s suffix keeps the NUL and what follows it; a plain literal would end there. Control
  // characters without a short escape take exactly two hex digits, so the x after the NUL stays a
  // separate character.
  EXPECT_EQ(python_string_literal("t\tu\x01v\x7fw\0x"s), R"('t\tu\x01v\x7fw\x00x')");
  EXPECT_EQ(python_string_literal("\"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80"),
            "'\"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80'");
  EXPECT_EQ(python_string_literal(""), "''");
}

// Python itself reads each literal back as exactly the text that went in.
TEST(PythonStringLiteral, ReadsBackInPython) {
  const std::vector<std::string> values = {
      "it's",       R"(C:\Users\o'brien\)",          "line\nbreak\r\n",  "nul\0tab\t\x1b"s, "\\'",
      "trailing\\", "unicode \xE2\x80\xA8 \xC3\xBF", "''' \"\"\" # {x}",
  };
  // Python's json.dumps writes non-ASCII characters as escapes by default, so the output does not
  // depend on the encoding of the pipe. The comma after the last value is allowed in a Python
  // list.
  std::string program = "import json, sys\nsys.stdout.write(json.dumps([";
  for (const auto& value : values) program += python_string_literal(value) + ",\n";
  program += "]))\n";
  // The process id keeps test processes running at the same time from sharing a file.
  std::string file =
      (std::filesystem::temp_directory_path() / ("velunda-literals-" + std::to_string(::getpid()) + ".py")).string();
  { std::ofstream(file) << program; }
  std::FILE* pipe = ::popen(("python3 '" + file + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // Not an ASSERT, so the file is still removed when Python fails.
  EXPECT_EQ(::pclose(pipe), 0) << program;
  std::filesystem::remove(file);
  auto read_back = parse_json_text(out);
  ASSERT_TRUE(read_back.ok()) << out;
  // Must stop the test here on a mismatch, because the loop below indexes the array by the
  // positions in values.
  ASSERT_EQ(read_back->size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ((*read_back)[i].get<std::string>(), values[i]) << i;
}

}  // namespace
}  // namespace velunda
