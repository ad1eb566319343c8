#pragma once
// File reading and writing for the commands, with the system's reason as error text.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "models/result.hpp"

namespace velunda {

// The system's text for an errno value, as "No such file or directory (os error 2)".
std::string system_reason(int error_number);

// The whole file; fails with the system's reason, "not a regular file" for a FIFO, device or
// socket (at once, without waiting on it), or "stream did not contain valid
// UTF-8" when `require_utf8` and the bytes are not UTF-8.
Result<std::string> read_file(const std::filesystem::path& path, bool require_utf8 = true);

// The start of the file, with the same checks and error texts as read_file (no UTF-8 check):
// after each block read, `enough` sees the bytes read so far, and the read stops once it
// answers true (the whole file when it never does).
Result<std::string> read_file_until(const std::filesystem::path& path,
                                    const std::function<bool(std::string_view)>& enough);

// Replaces the file's contents without ever leaving it half-written: the text goes to a
// temporary file in the same folder, is flushed to disk and renamed into place, with the
// old file's mode and (where allowed) owner. A symbolic link is followed and its target
// replaced; a path that is there but is no regular file, or one the user may not write, is
// refused. A file with several hard links, or one in a folder where no file can be made, is
// rewritten in place, with a copy of its old content kept until the rewrite is done (see
// SaveCopy). A new file gets `new_mode` through the umask. Temporary files that killed
// processes left in the folder are removed.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t new_mode = 0666);

// "<process id>-<8 random letters and digits>": the part of a new file's name that keeps
// it apart from the names other processes and other threads make at the same moment.
// Callers still create with O_EXCL and try again on a clash.
std::string unique_name_part();

// Writes all of `text` to the descriptor, going on after short writes and EINTR.
Result<void> write_all(int fd, std::string_view text);

}  // namespace velunda
