#include "models/table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "models/json_writer.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

// Most cells begin and end with a printable ASCII character and need no trimming; only
// the others go through the full Unicode check.
std::string_view trim_cell(std::string_view cell) {
  if (!cell.empty()) {
    auto first = static_cast<unsigned char>(cell.front());
    auto last = static_cast<unsigned char>(cell.back());
    if (first > ' ' && first < 0x80 && last > ' ' && last < 0x80) return cell;
  }
  return trim_white_space(cell);
}

}  // namespace

bool CsvReader::next_record(std::vector<std::string>& row) {
  row.clear();
  if (at_end()) return false;
  bool record_ended = false;
  std::string scratch;
  while (!record_ended) row.emplace_back(next_cell(scratch, record_ended));
  return true;
}

std::size_t CsvReader::cell_end(std::size_t from) {
  if (line_end_ < from || line_end_ == std::string_view::npos) {
    const void* line_feed = std::memchr(text_.data() + from, '\n', text_.size() - from);
    line_end_ = line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - text_.data()) : text_.size();
  }
  const void* comma = std::memchr(text_.data() + from, separator_, line_end_ - from);
  return comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - text_.data()) : line_end_;
}

std::string_view CsvReader::next_cell(std::string& scratch, bool& record_ended) {
  std::size_t end = cell_end(pos_);
  std::string_view cell = trim_cell(text_.substr(pos_, end - pos_));
  std::string_view value = cell;
  if (!cell.empty() && cell.front() == '"' &&
      read_quoted(static_cast<std::size_t>(cell.data() - text_.data()), scratch)) {
    // Text between the closing quote and the next separator is kept, as most readers do.
    end = cell_end(pos_);
    std::string_view tail = trim_white_space(text_.substr(pos_, end - pos_));
    if (!tail.empty()) {
      std::size_t tail_end = static_cast<std::size_t>(tail.data() - text_.data()) + tail.size();
      scratch.append(text_.substr(pos_, tail_end - pos_));
    }
    value = scratch;
  }
  record_ended = end >= text_.size() || text_[end] == '\n';
  pos_ = end + 1;
  return value;
}

// Reads the quoted cell whose opening quote stands at `quote`. Without a closing quote
// it answers false and leaves the position alone, and the cell is read as plain text.
// That happens at most once per text: the search runs to the end, having seen only
// doubled quotes, and every later cell that starts with a quote starts one of those
// runs of an even number of quotes and so closes at the run's end.
bool CsvReader::read_quoted(std::size_t quote, std::string& cell) {
  cell.clear();
  std::size_t from = quote + 1;
  while (true) {
    std::size_t next = text_.find('"', from);
    if (next == std::string_view::npos) {
      cell.clear();
      return false;
    }
    cell.append(text_.substr(from, next - from));
    if (next + 1 < text_.size() && text_[next + 1] == '"') {
      cell.push_back('"');
      from = next + 2;
      continue;
    }
    pos_ = next + 1;
    return true;
  }
}

Table read_csv_table(std::string_view text, char separator) {
  Table table;
  table.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  CsvReader reader(text, separator);
  std::size_t width = 0;
  while (true) {
    std::vector<std::string> row;
    row.reserve(width);
    if (!reader.next_record(row)) break;
    width = row.size();
    table.push_back(std::move(row));
  }
  return table;
}

namespace {

// At most how many bytes the JSON text of `text`'s records takes beyond the text itself: a
// separator or line feed may start a cell (two quotes) and a record (brackets and a comma),
// a quote or backslash gains its escape, another control character becomes \u00XX.
std::size_t json_growth_bound(std::string_view text, char separator) {
  std::array<std::uint8_t, 256> growth{};
  for (int c = 0; c < 0x20; ++c) growth[static_cast<std::size_t>(c)] = 5;
  growth['"'] = 1;
  growth['\\'] = 1;
  growth['\n'] = 6;
  growth[static_cast<unsigned char>(separator)] =
      std::max<std::uint8_t>(growth[static_cast<unsigned char>(separator)], 3);
  std::size_t total = 8;
  for (char c : text) total += growth[static_cast<unsigned char>(c)];
  return total;
}

}  // namespace

void write_csv_json(std::string& out, std::string_view text, char separator, bool unique_header) {
  CsvReader reader(text, separator);
  out.push_back('[');
  bool first_record = true;
  if (unique_header && !reader.at_end()) {
    std::vector<std::string> header;
    reader.next_record(header);
    make_names_unique(header);
    out.push_back('[');
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_json_string(out, header[i]);
    }
    out.push_back(']');
    first_record = false;
  }
  // Room for the rest at once: growing the text step by step would hold two copies of it
  // for a moment at each step.
  out.reserve(out.size() + text.size() - reader.position() +
              json_growth_bound(text.substr(reader.position()), separator));
  std::string scratch;
  while (!reader.at_end()) {
    if (!first_record) out.push_back(',');
    first_record = false;
    out.push_back('[');
    bool record_ended = false;
    bool first_cell = true;
    while (!record_ended) {
      if (!first_cell) out.push_back(',');
      first_cell = false;
      write_json_string(out, reader.next_cell(scratch, record_ended));
    }
    out.push_back(']');
  }
  out.push_back(']');
}

void make_names_unique(std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> counts;
  for (auto& name : names) {
    if (name.empty()) continue;  // pandas names these after their place instead
    std::size_t count = counts[name];
    while (count > 0) {
      counts[name] = count + 1;
      name += "." + std::to_string(count);
      count = counts[name];
    }
    counts[name] = count + 1;
  }
}

char detect_separator(std::string_view text) {
  constexpr std::string_view candidates = ",;\t|";
  // The first 50 lines that hold more than white space.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size() && lines.size() < 50;) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!trim_white_space(line).empty()) lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty()) return ',';
  std::string sample;
  for (auto line : lines) (sample += line) += '\n';
  char best = ',';
  std::size_t best_cells = 1;
  for (char candidate : candidates) {
    CsvReader reader(sample, candidate);
    std::vector<std::string> row;
    std::size_t cells = 0;
    bool same = true;
    while (reader.next_record(row)) {
      if (cells == 0) cells = row.size();
      same = same && row.size() == cells;
    }
    if (same && cells > best_cells) best = candidate, best_cells = cells;
  }
  if (best_cells > 1) return best;
  std::string_view header = lines.front();
  std::size_t most = 0;
  for (char candidate : candidates) {
    auto count = static_cast<std::size_t>(std::count(header.begin(), header.end(), candidate));
    if (count > most) best = candidate, most = count;
  }
  return best;
}

std::string_view drop_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace velunda
