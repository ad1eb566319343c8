#pragma once
// Text helpers shared by the commands that read Python's output and data files.
#include <string>
#include <string_view>
#include <vector>

namespace velunda {

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
// The byte-order mark is not white space.
std::string_view trim_white_space(std::string_view text);

// The line rule: a line ends at a line feed; one carriage return right before it goes
// with it; a last line without a line feed counts; a final line feed opens no extra
// line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The offset of the first byte that does not begin a valid UTF-8 sequence, or npos.
std::size_t invalid_utf8_offset(std::string_view bytes);

}  // namespace velunda
