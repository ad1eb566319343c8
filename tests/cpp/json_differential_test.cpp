// The JSON reader against nlohmann/json as an oracle: over hand-made texts and texts
// generated from random values and mutated, both accept or both reject, and what both
// accept reads as the same value (kinds, key order and float bits included).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "json_compare.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

using testing::oracle_applies;
using testing::same_json;

// An empty string when they agree, else what differed.
std::string disagreement(std::string_view text) {
  if (!oracle_applies(text)) return "";
  auto ours = parse_json_text(text);
  auto theirs = Json::parse(text.begin(), text.end(), nullptr, false);
  if (ours.ok() && theirs.is_discarded()) return "only the reader accepts: " + json_text(*ours);
  if (!ours.ok() && !theirs.is_discarded()) return "only the oracle accepts; the reader says " + ours.error();
  if (ours.ok() && !same_json(*ours, theirs)) return "values differ: " + json_text(*ours) + " / " + theirs.dump();
  return "";
}

TEST(JsonDifferential, HandMadeTexts) {
  // A list of short texts grouped by kind, which one a line would stretch over pages.
  // clang-format off
  const std::vector<std::string> texts = {
      "", " ", "null", "true", "false", "nul", "True", "0", "-0", "-0.0", "0.0e0", "01", "-", "+1", ".5", "1.",
      "1e", "1e+", "1E-2", "1e308", "1e309", "-1e309", "1e-400", "-1e-400", "2.2250738585072014e-308",
      "4.9e-324", "2.4e-324", "1.7976931348623158e308", "1.7976931348623159e308", "123456789012345678901234567890",
      "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
      "0.1e1000000000000000000000", "0e99999999999999999999", "\"\"", "\"a", "\"\\u0000\"", "\"\\ud83d\\ude00\"",
      "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\x\"", "\"\\u12G4\"", "\"\t\"", "\"\x7f\"",
      "\"caf\xC3\xA9\"", "\"caf\xE9\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"", "\xEF\xBB\xBF{}",
      "[]", "[", "]", "[1,]", "[,1]", "[1 2]", "[[[]]]", "{}", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{1:2}",
      "{\"a\":1,\"a\":2}", "{\"b\":1,\"a\":{\"d\":[],\"c\":{}}}", "{\"a\":1}x", "{\"a\":1} ", "\f1", "1\v",
      "/* c */ 1", "[1] // c", "NaN", "Infinity", "-Infinity", "[1e400]", "{\"k\": 1e-400}",
  };
  // clang-format on
  for (const auto& text : texts) EXPECT_EQ(disagreement(text), "") << text;
}

// Random values written by the file format's rules, or by the oracle, with white space
// between tokens; then one to three bytes changed, inserted or deleted.
class TextGenerator {
 public:
  explicit TextGenerator(unsigned seed) : random_(seed) {}

  std::string next() {
    Json value = random_value(0);
    std::string text;
    switch (pick(3)) {
      case 0: write_json(text, value, -1, 0); break;
      case 1: write_json(text, value, 2, 0); break;
      default: text = value.dump(static_cast<int>(pick(3)) - 1); break;
    }
    if (pick(2) == 0) return text;
    for (std::size_t edits = 1 + pick(3); edits > 0; --edits) mutate(text);
    return text;
  }

 private:
  std::mt19937 random_;
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  Json random_value(int depth) {
    switch (pick(depth > 4 ? 6 : 8)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return static_cast<std::int64_t>(random_()) - static_cast<std::int64_t>(random_());
      case 3: {
        // Doubles across the whole range, subnormals and huge ones included.
        std::uint64_t bits = (static_cast<std::uint64_t>(random_()) << 32) | random_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return std::isfinite(d) ? Json(d) : Json(0.5);
      }
      case 4: return random_string();
      case 5: return std::uint64_t{random_()} << pick(33);
      case 6: {
        Json array = Json::array();
        for (std::size_t n = pick(4); n > 0; --n) array.push_back(random_value(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (std::size_t n = pick(4); n > 0; --n) object[random_string()] = random_value(depth + 1);
        return object;
      }
    }
  }

  std::string random_string() {
    static const std::vector<std::string> pieces = {
        "a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "{", "}", "0"};
    std::string s;
    for (std::size_t n = pick(6); n > 0; --n) s += pieces[pick(pieces.size())];
    return s;
  }

  void mutate(std::string& text) {
    static const std::string bytes = "{}[],:\"\\-+.eE0159 \t\nntfu\x01\x7f\xC3\xA9\xED\xFF";
    std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
    char byte = bytes[pick(bytes.size())];
    switch (pick(3)) {
      case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = byte;
    }
  }
};

TEST(JsonDifferential, GeneratedAndMutatedTexts) {
  TextGenerator generator(20'240'611);
  int accepted = 0;
  for (int i = 0; i < 20'000; ++i) {
    std::string text = generator.next();
    std::string difference = disagreement(text);
    ASSERT_EQ(difference, "") << "text " << i << ": " << text;
    accepted += parse_json_text(text).ok();
  }
  // Half the texts are unchanged values: a generator that only made rejected texts
  // would compare nothing.
  EXPECT_GT(accepted, 10'000);
}

}  // namespace
}  // namespace velunda
