/*
 * Reads JSON text by recursive descent: one cursor moves forward through the text, and each parse
 * method leaves it just past what it consumed. A syntax error throws a Failure that holds a
 * message and a byte offset, so no method has to pass errors back up. with_text_position turns
 * such an offset into the line and column a user sees. The comma and closing-bracket rules sit in
 * next_item, and parse_value calls itself for nested values with a depth one greater.
 */
#include "models/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "models/json_writer.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

// Scalars are shown with their value, arrays and objects by kind alone. Signed and unsigned
// integers are read separately so that one above the signed 64-bit range still prints correctly.
std::string found_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + number_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + json_text(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Whether the number text (already checked against the grammar) is 1 or more in
// magnitude: its first non-zero digit stands at or left of the units place once the
// exponent is applied. The exponent saturates, so any count of its digits is safe.
bool magnitude_at_least_one(std::string_view number) {
  // For "0.001e5" the place runs 0, -1, -2, -3 up to the digit 1, and -3 + 5 = 2, so the answer is
  // true (the number is 100). For "12e-400" it is 1 - 400, so false.
  if (!number.empty() && number.front() == '-') number.remove_prefix(1);
  std::size_t exponent_mark = number.find_first_of("eE");
  std::string_view mantissa = number.substr(0, exponent_mark);
  std::int64_t exponent = 0;
  if (exponent_mark != std::string_view::npos) {
    std::string_view digits = number.substr(exponent_mark + 1);
    bool negative_exponent = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative_exponent) exponent = -exponent;
  }
  // Decimal position of the first non-zero digit: 0 for the units place, -1 for tenths.
  std::size_t point = mantissa.find('.');
  std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
  std::int64_t place = static_cast<std::int64_t>(integer_digits);
  for (char c : mantissa) {
    if (c == '.') continue;
    --place;
    if (c != '0') return place + exponent >= 0;
  }
  return false;  // a zero is never out of range
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string invalid_type_message(const Json& found, std::string_view wanted) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(wanted);
}

Result<Json> parse_json_text(std::string_view text) {
  return read_json_text(text, [](JsonTextReader& r) { return r.read_document_value(); });
}

std::string with_text_position(std::string_view text, const std::string& message, std::size_t position) {
  std::size_t pos = std::min(position, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t k = 0; k < pos; ++k)
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  std::size_t column = pos - line_start + (position < text.size() ? 1 : 0);
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Json JsonTextReader::read_document_value() {
  Json value = parse_value(0);
  expect_end();
  return value;
}

// Always throws, so callers rely on nothing after a call to it being run.
void JsonTextReader::fail(std::string message, std::size_t position) const {
  throw Failure{std::move(message), position};
}

void JsonTextReader::skip_ws() {
  while (i_ < s_.size()) {
    char c = s_[i_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++i_;
  }
}

void JsonTextReader::expect_end() {
  skip_ws();
  if (!at_end()) fail("trailing characters", i_);
}

// The outermost container comes in with depth 0, so the 128th level (depth 127) passes and the
// 129th fails before it recurses further.
void JsonTextReader::enter(int depth) const {
  if (depth + 1 > max_json_depth) fail("recursion limit exceeded", i_);
}

// Reads the unwanted value to its end so that the message can quote it; i_ - 1 is then its last
// byte. If the value is itself malformed, its own syntax error is thrown instead.
void JsonTextReader::wrong_kind_value(std::string_view wanted, int depth) {
  Json value = parse_value(depth);
  fail(invalid_type_message(value, wanted), i_ - 1);
}

// Moves to the next item of an array or object. False means the closing character has been
// consumed; true means any comma has been consumed and an item must follow. The caller starts
// `first` as true and passes the same variable each time.
bool JsonTextReader::next_item(bool& first, char close, const char* what) {
  skip_ws();
  if (at_end()) fail(std::string("EOF while parsing ") + what, i_);
  if (peek() == close) {
    ++i_;
    return false;
  }
  if (!first) {
    if (peek() != ',') fail(std::string("expected `,` or `") + close + "`", i_);
    ++i_;
    skip_ws();
    if (peek() == close) fail("trailing comma", i_);
  }
  first = false;
  return true;
}

bool JsonTextReader::next_member(bool& first) {
  if (!next_item(first, '}', "an object")) return false;
  skip_ws();
  // The text may end right after a comma, which next_item's own end test, made before the comma,
  // does not catch.
  if (at_end()) fail("EOF while parsing an object", i_);
  return true;
}

// Leaves the cursor just past the colon; parse_value skips the white space that may follow.
std::string JsonTextReader::parse_key() {
  if (peek() != '"') fail("key must be a string", i_);
  std::string key = parse_string();
  skip_ws();
  if (at_end()) fail("EOF while parsing an object", i_);
  if (peek() != ':') fail("expected `:`", i_);
  ++i_;
  return key;
}

std::string JsonTextReader::read_string_member(int depth) {
  skip_ws();
  // wrong_kind_value does not return, so parse_string is reached only with the cursor on an
  // opening quote, as it requires.
  if (peek() != '"') wrong_kind_value("a string", depth);
  return parse_string();
}

Json JsonTextReader::parse_value(int depth) {
  skip_ws();
  if (at_end()) fail("EOF while parsing a value", i_);
  char c = peek();
  switch (c) {
    case '{': {
      enter(depth);
      ++i_;
      Json object = Json::object();
      bool first = true;
      while (next_member(first)) {
        std::string key = parse_key();
        // A repeated key keeps its first position in the object and takes the last value.
        object[key] = parse_value(depth + 1);
      }
      return object;
    }
    case '[': {
      Json array = Json::array();
      read_elements(depth, [&] { array.push_back(parse_value(depth + 1)); });
      return array;
    }
    case '"': return Json(parse_string());
    case 't': literal("true"); return Json(true);
    case 'f': literal("false"); return Json(false);
    case 'n': literal("null"); return Json(nullptr);
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
      fail("expected value", i_);
  }
}

// A text that ends inside the word, such as "tru", is reported as cut short, while "trux" is a
// wrong word. What follows the word is left to the caller: "truex" reads as true and then fails on
// the x.
void JsonTextReader::literal(std::string_view word) {
  if (s_.substr(i_, word.size()) != word) {
    if (s_.size() - i_ < word.size() && word.starts_with(s_.substr(i_))) fail("EOF while parsing a value", s_.size());
    fail("expected ident", i_);
  }
  i_ += word.size();
}

// The grammar is checked by hand because from_chars would accept forms that JSON forbids, such as
// "01" or "1.". A fraction or an exponent makes the number floating point even when it is whole,
// as in 1.0 or 1e2.
Json JsonTextReader::parse_number() {
  std::size_t start = i_;
  bool negative = peek() == '-';
  if (negative) ++i_;
  auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
  if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
  if (s_[i_] == '0') {
    ++i_;
    if (digit()) fail("invalid number", i_);
  } else {
    while (digit()) ++i_;
  }
  bool is_float = false;
  if (peek() == '.') {
    is_float = true;
    ++i_;
    if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
    while (digit()) ++i_;
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++i_;
    if (peek() == '+' || peek() == '-') ++i_;
    if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
    while (digit()) ++i_;
  }
  const char* first = s_.data() + start;
  const char* last = s_.data() + i_;
  // Negative integers are stored signed and the others unsigned, so 18446744073709551615 stays
  // exact, while one more falls through to the double below.
  if (!is_float) {
    if (negative) {
      std::int64_t v;
      if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
    } else {
      std::uint64_t v;
      if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
    }
    // Integers beyond 64 bits become floating-point numbers.
  }
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves `v` as it was, so the text alone tells overflow from underflow.
    if (magnitude_at_least_one(std::string_view(first, i_ - start))) fail("number out of range", i_ - 1);
    // A number too small for a double, such as -1e-400, becomes zero and keeps its sign; 1e400 has
    // already failed above.
    v = negative ? -0.0 : 0.0;
  }
  return Json(v);
}

// Each digit shifts the value four bits: "00e9" gives 0, 0, 14, then 233. The cursor must stand
// just after the "u".
unsigned JsonTextReader::read_hex4() {
  if (s_.size() - i_ < 4) fail("EOF while parsing a string", s_.size());
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(s_[i_]);
    if (h < 0) fail("invalid escape", i_);
    v = v * 16 + static_cast<unsigned>(h);
    ++i_;
  }
  return v;
}

std::string JsonTextReader::parse_string() {
  ++i_;  // the opening quote
  std::string out;
  while (true) {
    std::size_t run = i_;
    while (i_ < s_.size()) {
      // The cast matters: where char is signed, bytes of 0x80 and above would be negative and be
      // taken for control characters. They are copied unchanged, with no check here that they form
      // valid UTF-8.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    out.append(s_.data() + run, i_ - run);
    if (at_end()) fail("EOF while parsing a string", i_);
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      return out;
    }
    if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string", i_);
    ++i_;
    if (at_end()) fail("EOF while parsing a string", i_);
    char e = s_[i_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        unsigned cp = read_hex4();
        // Characters beyond U+FFFF come as two escapes that must be adjacent. For D83D and DE00
        // the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.substr(i_, 2) != "\\u") fail("lone leading surrogate in hex escape", i_ - 1);
          i_ += 2;
          unsigned low = read_hex4();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape", i_ - 1);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          // A valid pair has its second half consumed above, so one met here has no leading half
          // before it.
          fail("lone trailing surrogate in hex escape", i_ - 1);
        }
        append_utf8(out, cp);
        break;
      }
      default: fail("invalid escape", i_ - 1);
    }
  }
}

}  // namespace velunda
