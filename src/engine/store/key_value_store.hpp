#pragma once
/// The game's persistent settings and records: string keys to int, float or string values, in one file.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/result.hpp"

namespace runner {

/// A file-backed map of keys to int, float or string values. Changes stay in memory until save()
/// (deleteAll saves at once). A get of a missing key, or of a key holding another type, gives the
/// fallback. The file is plain text, sorted by key, and carries a checksum so that a torn or
/// hand-edited file is recognised as corrupt.
class KeyValueStore {
 public:
  /// One stored value.
  using Value = std::variant<int, float, std::string>;
  /// Every key with its value, in key order (which is also the file's line order).
  using Entries = std::map<std::string, Value, std::less<>>;

  /// Loads the store kept in `file` and remembers the path for save(). A missing file gives an empty
  /// store. An unreadable or corrupt file also gives an empty store, and the returned one-line
  /// warning says why; a corrupt file is first moved aside to "<file>.corrupt" (replacing an older
  /// one) so that the next open starts cleanly instead of warning again; an unreadable one stays
  /// until the next save() replaces it.
  Result<void> open(const std::filesystem::path& file);

  /// The path given to the last open(); empty before.
  const std::filesystem::path& file() const { return file_; }

  /// True if `key` holds a value of any type.
  bool hasKey(std::string_view key) const;
  /// The int stored at `key`, or `fallback` if there is none or it holds another type.
  int getInt(std::string_view key, int fallback = 0) const;
  /// The float stored at `key`, or `fallback` if there is none or it holds another type.
  float getFloat(std::string_view key, float fallback = 0.0f) const;
  /// The string stored at `key`, or `fallback` if there is none or it holds another type.
  std::string getString(std::string_view key, std::string_view fallback = {}) const;

  /// Stores an int at `key`, replacing a value of any type; persisted by the next save().
  void setInt(std::string_view key, int value);
  /// Stores a float at `key`, replacing a value of any type; persisted by the next save().
  void setFloat(std::string_view key, float value);
  /// Stores a string (any bytes) at `key`, replacing a value of any type; persisted by the next save().
  void setString(std::string_view key, std::string_view value);

  /// Removes `key` if present; persisted by the next save().
  void deleteKey(std::string_view key);
  /// Removes every key and saves at once; returns save()'s result.
  Result<void> deleteAll();

  /// Writes every key to the file given to open(), atomically (a store never opened is kept in
  /// memory only, and saving it succeeds at once). A failure is one line naming the file (the
  /// file then keeps its previous content).
  Result<void> save() const;

  /// The file content save() writes for the current keys.
  std::string serialize() const;

  /// The entries of file content written by serialize(), or what is wrong, with the line number.
  static Result<Entries> parse(std::string_view text);

 private:
  std::filesystem::path file_;
  Entries values_;
};

}  // namespace runner
