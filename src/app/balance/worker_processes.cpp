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

}  // namespace

Result<std::vector<std::byte>> runInProcesses(int processes, int count, std::size_t recordSize,
                                              const std::function<void(int, std::span<std::byte>)>& job) {
  std::vector<std::byte> records(static_cast<std::size_t>(count) * recordSize, std::byte{0});
  if (processes > count) processes = count;
  if (processes <= 1) {
    for (int i = 0; i < count; ++i)
      job(i, std::span<std::byte>(records.data() + static_cast<std::size_t>(i) * recordSize, recordSize));
    return records;
  }
  std::string error;  // the first problem met

  // What the parent has buffered would otherwise be written once more by each child.
  std::fflush(nullptr);
  std::vector<Child> children(static_cast<std::size_t>(processes));
  bool started = true;
  for (int c = 0; c < processes && started; ++c) {
    int fds[2];
    if (::pipe(fds) != 0) {
      error = std::string("cannot make a pipe for a worker process: ") + std::strerror(errno);
      started = false;
      break;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      error = std::string("cannot start a worker process: ") + std::strerror(errno);
      ::close(fds[0]);
      ::close(fds[1]);
      started = false;
      break;
    }
    if (pid == 0) {
      ::close(fds[0]);
      for (int earlier = 0; earlier < c; ++earlier) ::close(children[static_cast<std::size_t>(earlier)].fd);
      workAsChild(c, processes, count, recordSize, job, fds[1]);
    }
    ::close(fds[1]);
    children[static_cast<std::size_t>(c)] = Child{pid, fds[0], {}};
  }

  // Gather until every started child has closed its end.
  const std::size_t messageSize = sizeof(std::int32_t) + recordSize;
  std::vector<bool> received(static_cast<std::size_t>(count), false);
  std::vector<std::byte> buffer(64 * 1024);
  for (;;) {
    std::vector<pollfd> open;
    std::vector<Child*> owners;
    for (Child& child : children) {
      if (child.fd < 0) continue;
      open.push_back(pollfd{child.fd, POLLIN, 0});
      owners.push_back(&child);
    }
    if (open.empty()) break;
    if (::poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot wait for the worker processes: ") + std::strerror(errno);
      for (Child* child : owners) {
        ::close(child->fd);
        child->fd = -1;
      }
      break;
    }
    for (std::size_t k = 0; k < open.size(); ++k) {
      if (open[k].revents == 0) continue;
      Child& child = *owners[k];
      const ssize_t n = ::read(child.fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(child.fd);
        child.fd = -1;
        continue;
      }
      child.pending.insert(child.pending.end(), buffer.begin(), buffer.begin() + n);
      std::size_t used = 0;
      for (; child.pending.size() - used >= messageSize; used += messageSize) {
        std::int32_t index = 0;
        std::memcpy(&index, child.pending.data() + used, sizeof index);
        if (index < 0 || index >= count) continue;
        std::memcpy(records.data() + static_cast<std::size_t>(index) * recordSize,
                    child.pending.data() + used + sizeof index, recordSize);
        received[static_cast<std::size_t>(index)] = true;
      }
      child.pending.erase(child.pending.begin(), child.pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
  }

  bool ok = started && error.empty();
  for (const Child& child : children) {
    if (child.pid < 0) continue;
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ok) continue;
    if (WIFSIGNALED(status)) {
      error = "a worker process was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
              strsignal(WTERMSIG(status)) + ")";
      ok = false;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error = "a worker process failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
      ok = false;
    }
  }
  if (!ok) return fail(error);
  for (int i = 0; i < count; ++i) {
    if (!received[static_cast<std::size_t>(i)]) return fail("worker processes delivered no result for job " + std::to_string(i));
  }
  return records;
}

}  // namespace runner
