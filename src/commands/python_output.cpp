/*
 * Builds the text that callers put after their own prefix when a run fails.
 */
#include "commands/python_output.hpp"

#include <cstring>

#include "models/text.hpp"

namespace velunda {

std::string failure_text(const PythonOutput& output) {
  std::string text = decode_utf8_lossy(output.stderr_bytes);
  if (output.term_signal != 0) {
    // Starts the signal's sentence on a new line, without a blank first line when standard error
    // was empty.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    const char* name = ::strsignal(output.term_signal);
    text += "Python was ended by signal " + std::to_string(output.term_signal) + " (" +
            (name != nullptr ? name : "unknown") + ")";
  }
  return text;
}

}  // namespace velunda
