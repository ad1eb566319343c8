/*
 * Trims, checks, decodes and escapes text held as bytes. Trimming peels white space off both ends
 * of a view, one character at a time, without copying. The strict UTF-8 check and the lossy
 * decoder share utf8_sequence, which measures the sequence at the front and says whether it is
 * whole, so both agree on where broken text begins. Single-byte text goes another way, each byte
 * turned into a code point that append_utf8 encodes. The functions keep no state between calls.
 */
#include "models/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace velunda {
namespace {

// UTF-8 encodings of the White_Space code points above ASCII.
constexpr std::array<std::string_view, 19> wide_white_space = {
    "\xC2\x85",      // U+0085 next line
    "\xC2\xA0",      // U+00A0 no-break space
    "\xE1\x9A\x80",  // U+1680 ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",  // U+2000..U+200A
    "\xE2\x80\xA8",  // U+2028 line separator
    "\xE2\x80\xA9",  // U+2029 paragraph separator
    "\xE2\x80\xAF",  // U+202F narrow no-break space
    "\xE2\x81\x9F",  // U+205F medium mathematical space
    "\xE3\x80\x80",  // U+3000 ideographic space
};

bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::size_t white_space_prefix(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_white_space(text.front())) return 1;
  for (auto ws : wide_white_space)
    if (text.starts_with(ws)) return ws.size();
  return 0;
}

std::size_t white_space_suffix(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_white_space(text.back())) return 1;
  for (auto ws : wide_white_space)
    if (text.ends_with(ws)) return ws.size();
  return 0;
}

// Length of the valid UTF-8 sequence at the start of `s`, or of its longest valid
// beginning (at least 1) when it is broken; `valid` tells which. Overlong forms,
// surrogates and code points past U+10FFFF are not UTF-8.
std::size_t utf8_sequence(std::string_view s, bool& valid) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads s[0] unchecked, so callers pass text that is not empty.
  unsigned char lead = byte(0);
  valid = false;
  if (lead < 0x80) {
    valid = true;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // 0xC0 and 0xC1 could only start overlong forms, so they end in the last branch together with
  // stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // 0xE0 followed by 0x80 to 0x9F would spell a code point below U+0800, which two bytes already
    // hold.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < length; ++i) {
    if (i >= s.size()) return i;
    unsigned char c = byte(i);
    // The count stops before the offending byte, so that byte is read afresh: E2 82 41 answers 2,
    // and 41 is then an ordinary A.
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return i;
  }
  valid = true;
  return length;
}

}  // namespace

// The result is a view into the same bytes, even when empty; CsvReader relies on this when it
// turns cell.data() into an offset.
std::string_view trim_white_space(std::string_view text) {
  while (auto n = white_space_prefix(text)) text.remove_prefix(n);
  while (auto n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

bool is_valid_utf8(std::string_view bytes) { return invalid_utf8_offset(bytes) == std::string_view::npos; }

std::size_t invalid_utf8_offset(std::string_view bytes) {
  const char* begin = bytes.data();
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // Runs of ASCII, most of any data file, are checked eight bytes at a time.
    while (rest.size() >= 8) {
      std::uint64_t word;
      std::memcpy(&word, rest.data(), sizeof word);
      // The mask picks the top bit of each byte. A word with one set is left unread for
      // utf8_sequence, and this loop is tried again after that one sequence.
      if (word & 0x8080808080808080ULL) break;
      rest.remove_prefix(8);
    }
    if (rest.empty()) break;
    bool valid = false;
    std::size_t n = utf8_sequence(rest, valid);
    if (!valid) return static_cast<std::size_t>(rest.data() - begin);
    rest.remove_prefix(n);
  }
  return std::string_view::npos;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = false;
    std::size_t n = utf8_sequence(bytes, valid);
    if (valid)
      out.append(bytes.substr(0, n));
    else
      out.append("\xEF\xBF\xBD");
    // n is at least 1 even for a broken sequence, so the loop ends; E2 82 41 comes out as one
    // U+FFFD and an A.
    bytes.remove_prefix(n);
  }
  return out;
}

std::string python_literal_body(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, bytes from 0x80 up would be negative, pass the c < 0x20 test and be
    // escaped.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          // Python reads exactly two digits after \x, so 0x1B followed by the text 2 becomes \x1b2
          // and stays two characters.
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

std::string python_string_literal(std::string_view text) { return "'" + python_literal_body(text) + "'"; }

namespace {

constexpr char32_t windows_1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC gives E2 82 AC: its top 4 bits, then two groups of 6 bits.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string decode_single_byte(std::string_view bytes, bool windows_1252) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    // With windows_1252, byte 0x80 picks entry 0, U+20AC; 0xE9 lies outside the table and stays
    // U+00E9.
    char32_t c = windows_1252 && b >= 0x80 && b < 0xA0 ? windows_1252_high[b - 0x80] : b;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace velunda
