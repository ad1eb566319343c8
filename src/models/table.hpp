#pragma once
// Comma-separated text as rows of text cells: the reader behind the CSV commands and the
// step preview's table.
//
// Rules: a record ends at a line feed (one carriage return right before it goes with it);
// a last record without a line feed counts; a final line feed opens no further record; an
// empty text has no records. Every comma outside quotes separates two cells, so empty
// cells are kept, also after a final comma, and an empty line is one empty cell. Each
// cell is trimmed of Unicode white space. A cell whose trimmed text starts with a double
// quote is quoted: up to its closing quote it may hold commas, line breaks and doubled
// quotes (one quote each), and the text inside the quotes is kept as it stands. A quote
// that starts a cell but is never closed is an ordinary character.
#include <string>
#include <string_view>
#include <vector>

namespace velunda {

using Table = std::vector<std::vector<std::string>>;

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // Replaces `row` with the next record's cells; false when the text is used up.
  bool next_record(std::vector<std::string>& row);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_end_ = std::string_view::npos;  // the next line feed (or the end) at or after pos_

  // Position of the next comma or line feed at or after `from`, or the text's end.
  std::size_t cell_end(std::size_t from);

  std::string read_cell(bool& record_ended);
  bool read_quoted(std::size_t quote, std::string& cell);
};

Table read_csv_table(std::string_view text);

// The text without a leading UTF-8 byte-order mark, which pandas drops when it reads.
std::string_view drop_byte_order_mark(std::string_view text);

}  // namespace velunda
