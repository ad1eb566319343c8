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
  explicit CsvReader(std::string_view text, char separator = ',') : text_(text), separator_(separator) {}

  // Replaces `row` with the next record's cells; false when the text is used up.
  bool next_record(std::vector<std::string>& row);

  // The next cell: a view into the text, or into `scratch` when its quotes had to be
  // undone. `record_ended` tells whether it was its record's last. Only while the text is
  // not used up (see at_end).
  std::string_view next_cell(std::string& scratch, bool& record_ended);

  bool at_end() const { return pos_ >= text_.size(); }

  // Where the next record starts: just after the line feed that ended the last one.
  std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::size_t line_end_ = std::string_view::npos;  // the next line feed (or the end) at or after pos_

  // Position of the next comma or line feed at or after `from`, or the text's end.
  std::size_t cell_end(std::size_t from);

  bool read_quoted(std::size_t quote, std::string& cell);
};

Table read_csv_table(std::string_view text, char separator = ',');

// Appends the records of `text` to `out` as the compact JSON text of read_csv_table's rows
// (an array of arrays of strings), one record at a time: the table itself is never held.
// With `unique_header` the first record's names are made unique first (make_names_unique).
void write_csv_json(std::string& out, std::string_view text, char separator, bool unique_header);

// Names made unique as pandas makes them when it reads a header: the second "a" becomes
// "a.1", the third "a.2", skipping names already taken ("a, a, a.1" gives "a, a.1, a.1.1"),
// so that every view names a column as the generated program does. Empty names stay empty.
void make_names_unique(std::vector<std::string>& names);

// The separator of comma-separated text, as the Read CSV step detects it: of , ; tab and |,
// the one that splits the first lines into the same number (more than one) of cells, the
// most cells winning; without one, the one the first line holds most; a comma without any.
char detect_separator(std::string_view text);

// The text without a leading UTF-8 byte-order mark, which pandas drops when it reads.
std::string_view drop_byte_order_mark(std::string_view text);

}  // namespace velunda
