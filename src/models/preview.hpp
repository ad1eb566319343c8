#pragma once
// The step preview's program and the reading of its output. Both are pure: running the
// program is the data commands' job.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"
#include "models/table.hpp"

namespace velunda {

inline constexpr std::string_view preview_start_marker = "__DATAFRAME_START__";
inline constexpr std::string_view preview_end_marker = "__DATAFRAME_END__";
inline constexpr std::string_view preview_error_marker = "__ERROR__";

// The import lines, the code of actions[0..step_index] (clamped to the list) at module
// level, and the epilogue that prints `var_name` as CSV between the two marker lines.
// Steps that drive the desktop (click, key press, typed text) are left out, also inside
// loops: a preview only computes a table.
std::string preview_program(const std::vector<Action>& actions, std::uint64_t step_index, std::string_view var_name);

// The table in the preview program's standard output, or the error it reports.
// Only whole lines count as markers. Before the start marker line, the first line that
// begins with the error marker is the error. The table is the text after the first start
// marker line and before the last end marker line that follows it, read as CSV.
Result<Table> read_preview_output(std::string_view output);
// The CSV text of that table, a part of `output`, or the same error.
Result<std::string_view> preview_table_text(std::string_view output);

}  // namespace velunda
