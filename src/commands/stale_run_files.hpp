#pragma once
// Clearing away what processes of ours that were killed mid-run left behind.

namespace velunda {

// Removes the run files in the private folder that no living process holds, and the
// fallback folders (velunda-XXXXXX in TMPDIR or /tmp) of processes of ours that are
// gone: what a process killed mid-run left. For the start of the application.
void remove_stale_run_files() noexcept;

}  // namespace velunda
