#pragma once
// What a finished run of `py` left, and the error text of a failed one.
#include <cstdint>
#include <string>

namespace velunda {

struct PythonOutput {
  // The exit status; a process ended by a signal reads 128 + the signal number, so it
  // never looks like success.
  std::uint32_t exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
  int term_signal = 0;           // the signal that ended the process, 0 when it exited
  bool stdout_overflow = false;  // standard output passed RunOptions::stdout_limit: the run was ended
  bool timed_out = false;        // the run passed RunOptions::time_limit and was ended
};

// The error text of a failed run: standard error decoded (decode_utf8_lossy), plus a line that
// names the signal when the process was killed (a killed process often leaves standard
// error empty, which alone would give a bare prefix).
std::string failure_text(const PythonOutput& output);

}  // namespace velunda
