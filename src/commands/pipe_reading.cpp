/*
 * Collects the output of child pipes in strings the caller owns and cuts it into lines. Each turn
 * of drain works out how long it may wait, polls, appends what it read to the sink and then runs
 * on_data. read_lines makes the LineReader's buffer the sink and deliver the on_data, so lines are
 * handed on between reads, on the calling thread. finish comes last, since it also hands on a line
 * that has no line feed.
 */
#include "commands/pipe_reading.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace velunda {

Waker::Waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Waker::raise() noexcept {
  std::uint64_t one = 1;
  // An eventfd write of 1 cannot fail short of a counter overflow; the waker stays raised.
  (void)!::write(fd_.get(), &one, sizeof one);
}

namespace {

// Keeps the last `limit` bytes; trimmed only past twice that, so that each byte is moved
// a bounded number of times however much the process writes.
void keep_tail(std::string& sink, std::size_t limit, bool final) {
  // With a limit of 100, a sink of 180 bytes is left alone, one of 210 is cut to its last 100, and
  // the final call cuts 180 to 100.
  if (sink.size() > (final ? limit : 2 * limit)) sink.erase(0, sink.size() - limit);
}

}  // namespace

Drained drain(std::vector<Stream> streams, int wake_fd, std::optional<std::chrono::steady_clock::time_point> deadline,
              std::size_t budget) {
  using Clock = std::chrono::steady_clock;
  // Trims in the destructor so that every return path leaves the bounded tails within their limit;
  // during the loop they may hold up to twice that.
  struct TrimTails {
    std::vector<Stream>& streams;
    ~TrimTails() {
      for (auto& stream : streams)
        if (stream.limit > 0 && stream.keep_tail) keep_tail(*stream.sink, stream.limit, true);
    }
  } trim_tails{streams};
  std::vector<bool> open(streams.size(), true);
  std::vector<Clock::time_point> resume(streams.size());
  std::size_t open_count = streams.size();
  std::size_t read_so_far = 0;
  char buffer[1 << 16];
  std::vector<pollfd> fds;
  while (open_count > 0) {
    fds.clear();
    auto now = Clock::now();
    // Once the streams without a pause have closed (the program has ended), nothing is
    // worth waiting for: the rest is read at once, to its end.
    bool others_open = false;
    for (std::size_t i = 0; i < streams.size(); ++i) others_open |= open[i] && streams[i].pause.count() == 0;
    int timeout = -1;
    if (deadline) {
      if (now >= *deadline) return Drained::timed_out;
      // Rounded up: with 0.4 ms left, a timeout of 0 would make the loop spin until the deadline.
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      bool paused = others_open && open[i] && resume[i] > now;
      if (paused) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(resume[i] - now).count();
        timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
      }
      // poll ignores negative descriptors: closed and paused streams are not watched.
      fds.push_back({open[i] && !paused ? streams[i].fd : -1, POLLIN, 0});
    }
    // Goes last, so that fds[i] stays the entry of streams[i] and back() is the waker.
    if (wake_fd >= 0) fds.push_back({wake_fd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), budget > 0 ? 0 : timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0 && budget > 0) return Drained::idle;
    if (wake_fd >= 0 && fds.back().revents != 0) return Drained::woken;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].sink->append(buffer, static_cast<std::size_t>(n));
        if (streams[i].limit > 0) {
          if (!streams[i].keep_tail && streams[i].sink->size() > streams[i].limit) return Drained::over_limit;
          if (streams[i].keep_tail) keep_tail(*streams[i].sink, streams[i].limit, false);
        }
        if (streams[i].on_data) streams[i].on_data();
        if (streams[i].pause.count() > 0) resume[i] = Clock::now() + streams[i].pause;
        read_so_far += static_cast<std::size_t>(n);
        if (budget > 0 && read_so_far >= budget) return Drained::idle;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A read error other than EINTR or EAGAIN ends the stream just as its end does.
        open[i] = false;
        --open_count;
      }
    }
  }
  return Drained::closed;
}

void LineReader::deliver() {
  std::size_t start = 0;
  // The search resumes at scanned_, so a long partial line isn't searched again after each read.
  // "ab\ncd" hands on "ab" and keeps "cd" with scanned_ 2; when "e\n" arrives, the search starts
  // at "e" and "cde" goes out.
  for (std::size_t end; (end = pending_.find('\n', scanned_)) != std::string::npos; scanned_ = start) {
    std::string_view line(pending_.data() + start, end - start);
    if (drop_carriage_return_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    on_line_(line);
    start = end + 1;
  }
  pending_.erase(0, start);
  scanned_ = pending_.size();
}

void LineReader::finish() {
  deliver();
  if (!pending_.empty()) on_line_(pending_);
  pending_.clear();
  scanned_ = 0;
}

void read_lines(int fd, const Waker& stop, OnStop on_stop, const std::function<void(std::string_view)>& on_line) {
  LineReader lines(on_line, true);
  std::vector<Stream> streams = {{fd, &lines.buffer(), [&lines] { lines.deliver(); }}};
  if (drain(streams, stop.fd()) == Drained::woken) {
    if (on_stop == OnStop::drop) return;
    // Passes -1 because the waker stays raised and would end this call at once too.
    drain(streams, -1, std::nullopt, 64 * 1024);
  }
  lines.finish();
}

}  // namespace velunda
