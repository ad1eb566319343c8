#pragma once
// Text helpers: white space, UTF-8 checking and decoding, Python string literals.
#include <string>
#include <string_view>

namespace velunda {

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
// The byte-order mark is not white space.
std::string_view trim_white_space(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte that does not begin a valid UTF-8 sequence, or npos.
std::size_t invalid_utf8_offset(std::string_view bytes);

// UTF-8 with every invalid sequence replaced by U+FFFD (for the output of programs,
// which may be in any encoding).
std::string decode_utf8_lossy(std::string_view bytes);

// Appends one Unicode code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Single-byte text as UTF-8: each byte its Latin-1 character, or with `windows_1252` the
// bytes 0x80 to 0x9F as that code page has them (the euro sign, curly quotes and so on;
// its five unassigned bytes stay the Latin-1 control characters).
std::string decode_single_byte(std::string_view bytes, bool windows_1252);

// The body of a single-quoted Python string literal that reads back as exactly `text`:
// quotes and backslashes escaped, line breaks and tabs as \n \r \t, other control
// characters as \xNN (a raw one could end the line; NUL cannot be passed on a command
// line at all), everything else, UTF-8 sequences included, as it is.
std::string python_literal_body(std::string_view text);
// The same with its quotes: 'text'.
std::string python_string_literal(std::string_view text);

}  // namespace velunda
