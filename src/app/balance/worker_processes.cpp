#include "app/balance/worker_processes.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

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

/// Job i into `record`, or the line saying why it made none.
std::string tryJob(const std::function<void(int, std::span<std::byte>)>& job, int i, std::span<std::byte> record) {
  try {
    job(i, record);
    return "";
  } catch (const std::exception& e) {
    return "job " + std::to_string(i) + " failed: " + e.what();
  } catch (...) {
    return "job " + std::to_string(i) + " failed";
  }
}

/// The child's whole life: its share of the jobs, each record sent as soon as it is made. A job
/// that throws sends nothing, and the child's exit status says that one did.
[[noreturn]] void workAsChild(int first, int step, int count, std::size_t recordSize,
                              const std::function<void(int, std::span<std::byte>)>& job, int fd) {
  std::vector<std::byte> message(sizeof(std::int32_t) + recordSize);
  int status = 0;
  for (int i = first; i < count; i += step) {
    const auto index = static_cast<std::int32_t>(i);
    std::memcpy(message.data(), &index, sizeof index);
    std::memset(message.data() + sizeof index, 0, recordSize);
    if (!tryJob(job, i, std::span<std::byte>(message.data() + sizeof index, recordSize)).empty()) {
      status = 2;
      continue;
    }
    if (!writeAll(fd, message.data(), message.size())) ::_exit(3);
  }
  ::close(fd);
  // _exit: the parent's buffers, atexit handlers and static objects are the parent's business.
  ::_exit(status);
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
      : count_(count), recordSize_(recordSize), job_(job) {
    records_.bytes.assign(static_cast<std::size_t>(count) * recordSize, std::byte{0});
    records_.delivered.assign(static_cast<std::size_t>(count), 0);
  }

  Result<JobRecords> run(int processes) {
    start(processes);
    gather();
    reap(processes);
    if (!error_.empty()) return fail(error_);
    return std::move(records_);
  }

 private:
  std::size_t messageSize() const { return sizeof(std::int32_t) + recordSize_; }
  /// A worker that could not be started: the command's failure.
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
      std::memcpy(records_.bytes.data() + static_cast<std::size_t>(index) * recordSize_,
                  child.pending.data() + used + sizeof index, recordSize_);
      records_.delivered[static_cast<std::size_t>(index)] = 1;
    }
    child.pending.erase(child.pending.begin(), child.pending.begin() + static_cast<std::ptrdiff_t>(used));
  }

  static void closeChild(Child& child) {
    ::close(child.fd);
    child.fd = -1;
  }

  /// Waits for every child; each that did not end well is a line of the failures.
  void reap(int processes) {
    for (std::size_t c = 0; c < children_.size(); ++c) {
      int status = 0;
      while (::waitpid(children_[c].pid, &status, 0) < 0 && errno == EINTR) {
      }
      const std::string worker = "worker " + std::to_string(c + 1) + " of " + std::to_string(processes);
      if (WIFSIGNALED(status)) {
        records_.failures.push_back(worker + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                    strsignal(WTERMSIG(status)) + ")");
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        records_.failures.push_back(worker + ": a run failed");
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        records_.failures.push_back(worker + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
      }
    }
  }

  const int count_;
  const std::size_t recordSize_;
  const std::function<void(int, std::span<std::byte>)>& job_;
  JobRecords records_;
  std::vector<Child> children_;
  std::string error_;  // the first problem met
};

}  // namespace

Result<JobRecords> runInProcesses(int processes, int count, std::size_t recordSize,
                                  const std::function<void(int, std::span<std::byte>)>& job) {
  if (processes > count) processes = count;
  if (processes <= 1) {
    JobRecords records;
    records.bytes.assign(static_cast<std::size_t>(count) * recordSize, std::byte{0});
    records.delivered.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
      const std::span<std::byte> record(records.bytes.data() + static_cast<std::size_t>(i) * recordSize, recordSize);
      std::string failed = tryJob(job, i, record);
      if (failed.empty()) records.delivered[static_cast<std::size_t>(i)] = 1;
      else records.failures.push_back(std::move(failed));
    }
    return records;
  }
  return Workers(count, recordSize, job).run(processes);
}

}  // namespace runner
