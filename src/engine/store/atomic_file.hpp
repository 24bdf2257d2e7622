#pragma once
/// Whole-file reads and crash-safe whole-file replacement.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace runner {

/// The file-system calls an atomic write is made of, one virtual per call, so that a test can
/// make any single call fail. Each follows POSIX: on failure it returns -1 and sets errno.
class FileOperations {
 public:
  virtual ~FileOperations() = default;

  /// Creates `file` for writing only if it does not exist yet (EEXIST otherwise); returns a descriptor.
  virtual int createExclusive(const std::filesystem::path& file) = 0;
  /// Writes at most `size` bytes of `data`; returns how many were written, which may be fewer.
  virtual ssize_t write(int descriptor, const char* data, std::size_t size) = 0;
  /// Flushes the descriptor's file (or folder) to stable storage.
  virtual int sync(int descriptor) = 0;
  /// Releases a descriptor returned by createExclusive or openFolder, even when it fails.
  virtual int close(int descriptor) = 0;
  /// Atomically replaces `to` with `from`; both are in the same folder.
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  /// Opens a folder so that it can be synced; returns a descriptor.
  virtual int openFolder(const std::filesystem::path& folder) = 0;
  /// Deletes a file.
  virtual int remove(const std::filesystem::path& file) = 0;
};

/// Deletes the temporaries that writes of processes no longer running left in `folder`, for any
/// file: those of writeFileAtomically and of the output files, ".<file>.tmp-<pid>-<n>". Every
/// write into a folder does it first, so that a killed write leaves nothing behind past the next
/// run that writes there. Best effort: what cannot be listed or deleted stays.
void removeAbandonedTemporaries(const std::filesystem::path& folder);

/// Moves a damaged file aside for a look, to the first free name of "<file>.corrupt",
/// "<file>.corrupt.2", "<file>.corrupt.3" and on, so that a later damage never replaces an earlier
/// copy; returns the name it now has. Up to kMostCopiesAside copies are kept; past them, and when
/// the rename fails, it fails in one line and the file stays where it is.
Result<std::filesystem::path> keepAside(const std::filesystem::path& file);
inline constexpr int kMostCopiesAside = 1000;

/// The running system's file operations; the object lives for the whole program.
FileOperations& systemFileOperations();

/// Replaces the file's content so that a crash at any point leaves either the old or the new content.
/// Writes a uniquely named temporary file beside `file`, syncs it, renames it over `file` and syncs
/// the folder; temporaries that interrupted writes left in the folder are deleted first
/// (removeAbandonedTemporaries, and a failed earlier write of this process to `file`).
/// A failure is one line naming the path and the system's error. Processes may write the same
/// file at once (the last rename wins); threads of one process must take turns.
Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view contents);

/// writeFileAtomically through the given operations (a test seam); same contract.
Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                 FileOperations& operations);

/// The most bytes readWholeFile reads unless told otherwise.
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

/// The whole content of the file. Only a regular file is read: a folder, a device such as
/// /dev/zero or a pipe is refused without waiting for it, and so is a file of more than `maxBytes`
/// bytes. A failure is one line naming the path and what is wrong.
Result<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes = kMaxReadBytes);

}  // namespace runner
