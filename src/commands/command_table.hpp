#pragma once
// The command table: every name the page may send, its argument decoding, and
// whether it runs on the window's event thread (direct) or on the executor (task).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/window.hpp"
#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

enum class RunOn { direct, task };

// nullopt for a name that is not in the table (exact, case-sensitive).
std::optional<RunOn> command_run_on(std::string_view name);

const std::vector<std::string_view>& command_names();

// Decodes the arguments and runs the handler on the calling thread. Never throws:
// an escaped exception becomes an error text. An unknown name answers
// "command <name> not found".
Result<Json> dispatch_command(std::string_view name, const Json& args, const CommandContext& context) noexcept;

// Whether the command writes its answer's text as it works (write_command_answer) rather than
// building its value first: those that may answer with large tables.
bool command_writes_text(std::string_view name);

// Appends the answer's compact JSON text to `out`: the text of dispatch_command's value,
// with the same errors. Commands that write their text hold no value of it on the way; for
// the others the value is written once done. On failure `out` is left as it was.
Result<void> write_command_answer(std::string_view name, const Json& args, const CommandContext& context,
                                  std::string& out) noexcept;

}  // namespace velunda
