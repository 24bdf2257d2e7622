#include "app/balance/worker_processes.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace runner {

namespace {

/// Writes all of `bytes`; false when the reader is gone.
bool writeAll(int fd, const std::byte* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

/// The child's whole life: its share of the jobs, each record sent as soon as it is made.
[[noreturn]] void workAsChild(int first, int step, int count, std::size_t recordSize,
                              const std::function<void(int, std::span<std::byte>)>& job, int fd) {
  std::vector<std::byte> message(sizeof(std::int32_t) + recordSize);
  try {
    for (int i = first; i < count; i += step) {
      const auto index = static_cast<std::int32_t>(i);
      std::memcpy(message.data(), &index, sizeof index);
      std::memset(message.data() + sizeof index, 0, recordSize);
      job(i, std::span<std::byte>(message.data() + sizeof index, recordSize));
      if (!writeAll(fd, message.data(), message.size())) ::_exit(3);
    }
  } catch (...) {
    ::_exit(2);
  }
  ::close(fd);
  // _exit: the parent's buffers, atexit handlers and static objects are the parent's business.
  ::_exit(0);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::vector<std::byte> pending;  // bytes of a message not yet whole
};

/// One run of jobs over child processes: start them, gather their records, wait for them.
class Workers {
 public:
  Workers(int count, std::size_t recordSize, const std::function<void(int, std::span<std::byte>)>& job)
      : count_(count), recordSize_(recordSize), job_(job),
        records_(static_cast<std::size_t>(count) * recordSize, std::byte{0}),
        received_(static_cast<std::size_t>(count), false) {}

  Result<std::vector<std::byte>> run(int processes) {
    start(processes);
    gather();
    reap();
    if (!error_.empty()) return fail(error_);
    for (int i = 0; i < count_; ++i)
      if (!received_[static_cast<std::size_t>(i)])
        return fail("worker processes delivered no result for job " + std::to_string(i));
    return std::move(records_);
  }

 private:
  std::size_t messageSize() const { return sizeof(std::int32_t) + recordSize_; }
  void failWith(std::string error) {
    if (error_.empty()) error_ = std::move(error);
  }

  /// Forks the children, each with a pipe to send its records through; stops at the first that
  /// cannot be started.
  void start(int processes) {
    // What the parent has buffered would otherwise be written once more by each child.
    std::fflush(nullptr);
    children_.reserve(static_cast<std::size_t>(processes));
    for (int c = 0; c < processes; ++c) {
      int fds[2];
      if (::pipe(fds) != 0) return failWith(std::string("cannot make a pipe for a worker process: ") + std::strerror(errno));
      const pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return failWith(std::string("cannot start a worker process: ") + std::strerror(errno));
      }
      if (pid == 0) {
        ::close(fds[0]);
        for (const Child& earlier : children_) ::close(earlier.fd);
        workAsChild(c, processes, count_, recordSize_, job_, fds[1]);
      }
      ::close(fds[1]);
      children_.push_back(Child{pid, fds[0], {}});
    }
  }

  /// Reads records until every started child has closed its end.
  void gather() {
    std::vector<std::byte> buffer(64 * 1024);
    for (;;) {
      std::vector<pollfd> open;
      std::vector<Child*> owners;
      for (Child& child : children_) {
        if (child.fd < 0) continue;
        open.push_back(pollfd{child.fd, POLLIN, 0});
        owners.push_back(&child);
      }
      if (open.empty()) return;
      if (::poll(open.data(), open.size(), -1) < 0) {
        if (errno == EINTR) continue;
        failWith(std::string("cannot wait for the worker processes: ") + std::strerror(errno));
        for (Child* child : owners) closeChild(*child);
        return;
      }
      for (std::size_t k = 0; k < open.size(); ++k)
        if (open[k].revents != 0) readFrom(*owners[k], buffer);
    }
  }

  void readFrom(Child& child, std::vector<std::byte>& buffer) {
    const ssize_t n = ::read(child.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) return closeChild(child);
    child.pending.insert(child.pending.end(), buffer.begin(), buffer.begin() + n);
    takeWholeMessages(child);
  }

  /// Files each whole message of `child` under its job's number; a part stays pending.
  void takeWholeMessages(Child& child) {
    std::size_t used = 0;
    for (; child.pending.size() - used >= messageSize(); used += messageSize()) {
      std::int32_t index = 0;
      std::memcpy(&index, child.pending.data() + used, sizeof index);
      if (index < 0 || index >= count_) continue;
      std::memcpy(records_.data() + static_cast<std::size_t>(index) * recordSize_,
                  child.pending.data() + used + sizeof index, recordSize_);
      received_[static_cast<std::size_t>(index)] = true;
    }
    child.pending.erase(child.pending.begin(), child.pending.begin() + static_cast<std::ptrdiff_t>(used));
  }

  static void closeChild(Child& child) {
    ::close(child.fd);
    child.fd = -1;
  }

  /// Waits for every child; the first that did not end well is the error, unless there is one.
  void reap() {
    for (const Child& child : children_) {
      int status = 0;
      while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFSIGNALED(status)) {
        failWith("a worker process was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")");
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failWith("a worker process failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
      }
    }
  }

  const int count_;
  const std::size_t recordSize_;
  const std::function<void(int, std::span<std::byte>)>& job_;
  std::vector<std::byte> records_;
  std::vector<bool> received_;
  std::vector<Child> children_;
  std::string error_;  // the first problem met
};

}  // namespace

Result<std::vector<std::byte>> runInProcesses(int processes, int count, std::size_t recordSize,
                                              const std::function<void(int, std::span<std::byte>)>& job) {
  if (processes > count) processes = count;
  if (processes <= 1) {
    std::vector<std::byte> records(static_cast<std::size_t>(count) * recordSize, std::byte{0});
    for (int i = 0; i < count; ++i)
      job(i, std::span<std::byte>(records.data() + static_cast<std::size_t>(i) * recordSize, recordSize));
    return records;
  }
  return Workers(count, recordSize, job).run(processes);
}

}  // namespace runner
