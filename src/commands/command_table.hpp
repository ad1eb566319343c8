#pragma once
// The command table: every name the page may send, its argument decoding, and
// whether it runs on the window's event thread (direct) or on the executor (task).
#include <optional>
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

}  // namespace velunda
