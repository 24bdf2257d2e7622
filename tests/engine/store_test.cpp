/*
 * Exercises file replacement and the key-value store built on it, in a fresh folder for each test.
 * The first half drives writeFileAtomically directly: a run without faults counts its steps, then
 * the write is repeated with a crash or an error at each step, and the file and its folder are
 * inspected. The second half sets values, saves them and reads them through another store, so what
 * is compared has passed through the file. Damaged files must be reported and set aside. The last
 * test kills a forked writer during its saves and requires whatever is on disk to be one whole
 * generation.
 */
#include <gtest/gtest.h>

#include "support/killed_writer.hpp"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/store/atomic_file.hpp"
#include "engine/store/key_value_store.hpp"
#include "support/faulty_file_operations.hpp"
#include "support/temp_folder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class StoreTest : public testing::Test {
 protected:
  const test::TempFolder temp_;
  // Members are initialised in the order they are declared, so this reference into temp_ has to
  // come after it.
  const fs::path& folder_ = temp_.path();
};

// A failed read is recorded as a test failure and gives an empty string, so the caller goes on to
// its remaining checks.
std::string readText(const fs::path& file) {
  auto text = readWholeFile(file);
  EXPECT_TRUE(text) << text.message();
  return text ? *text : std::string();
}

// Writes with the real file operations, even in tests that inject faults elsewhere. The assertion
// returns from this helper only; the calling test carries on after a failure.
void writeText(const fs::path& file, std::string_view text) {
  const auto written = writeFileAtomically(file, text);
  ASSERT_TRUE(written) << written.message();
}

// A directory is iterated in no specified order, hence the sort. Names starting with a dot are
// included, which is how a leftover temporary is noticed.
std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using test::FaultyFileOperations;
using test::kNeverFail;
// Far below the 200 bytes of new content, so that one write is split into several and a fault can
// also fall between two of them.
constexpr std::size_t kWriteLimit = 64;

// ---------------------------------------------------------------------------------------------
// Atomic writes

TEST_F(StoreTest, AtomicWriteCreatesAndReplacesTheFileAndLeavesNothingElse) {
  const fs::path file = folder_ / "notes.txt";
  writeText(file, "first");
  EXPECT_EQ(readText(file), "first");
  writeText(file, "");
  EXPECT_EQ(readText(file), "");
  // Going from long to empty and back to long shows that content is replaced whole: no tail of the
  // earlier text stays and nothing is appended.
  writeText(file, std::string(100000, 'x'));
  EXPECT_EQ(readText(file), std::string(100000, 'x'));
  EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"notes.txt"});
}

TEST_F(StoreTest, CrashAtEveryStepOfAWriteLeavesOldOrNewContent) {
  const fs::path file = folder_ / "store.txt";
  const std::string oldContent(150, 'o');
  const std::string newContent(200, 'n');

  writeText(file, oldContent);
  // A run that never fails gives the number of steps and the position of the rename. The loop
  // below relies on the same content and write limit taking the same steps again.
  FaultyFileOperations counting(kNeverFail, FaultyFileOperations::Mode::crash, kWriteLimit);
  ASSERT_TRUE(writeFileAtomically(file, newContent, counting));
  const int stepCount = counting.steps();
  const int renameStep = counting.renameStep();
  // At least one step must follow the rename, or the loop would never reach the case where the new
  // content is already in place.
  ASSERT_GT(stepCount, renameStep);
  ASSERT_GT(renameStep, 4);  // create, several writes, sync, close come first

  for (int step = 1; step <= stepCount; ++step) {
    SCOPED_TRACE("crash at step " + std::to_string(step));
    // The successful write that resets the file also clears the previous crash's temporary.
    writeText(file, oldContent);
    EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"store.txt"});

    FaultyFileOperations crashing(step, FaultyFileOperations::Mode::crash, kWriteLimit);
    const auto error = writeFileAtomically(file, newContent, crashing);
    ASSERT_FALSE(error);
    EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
    // The rename is the turning point, and a crash at that step means it did not happen. Were it
    // step 8, crashes at 1 to 8 would leave the old content and later ones the new. An error from
    // the write therefore does not prove that the old content is still there.
    EXPECT_EQ(readText(file), step <= renameStep ? oldContent : newContent);
  }
  // No further round follows the last crash, so one more successful write has to clear what that
  // crash left.
  writeText(file, newContent);
  EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"store.txt"});
}

TEST_F(StoreTest, FailedStepOfAWriteIsReportedAndRemovesItsTemporary) {
  const fs::path file = folder_ / "store.txt";
  const std::string oldContent(150, 'o');
  const std::string newContent(200, 'n');

  // With failOnce only the chosen step fails and the later ones work, so the writer is able to
  // clean up after itself. After a crash that is left to the next write.
  FaultyFileOperations counting(kNeverFail, FaultyFileOperations::Mode::failOnce, kWriteLimit);
  writeText(file, oldContent);
  ASSERT_TRUE(writeFileAtomically(file, newContent, counting));

  for (int step = 1; step <= counting.steps(); ++step) {
    SCOPED_TRACE("failure at step " + std::to_string(step));
    writeText(file, oldContent);
    FaultyFileOperations failing(step, FaultyFileOperations::Mode::failOnce, kWriteLimit);
    const auto error = writeFileAtomically(file, newContent, failing);
    ASSERT_FALSE(error);
    EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
    EXPECT_NE(error.message().find(std::strerror(EIO)), std::string::npos) << error.message();
    EXPECT_EQ(readText(file), step <= counting.renameStep() ? oldContent : newContent);
    // Checked before any other write, which would clear a leftover and hide that the failed write
    // had not removed it.
    EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"store.txt"});
  }
}

// A write clears what writes that can no longer finish left in its folder: this process's own
// failed one for the same file, and any file's of a process that has ended. What a live process
// may still be writing (another file's of this one included) and what is not named as ours stay.
TEST_F(StoreTest, AtomicWriteRemovesOnlyAbandonedTemporaries) {
  const fs::path file = folder_ / "store.txt";
  // The child ends at once and is waited for, which gives a process id that has just been
  // released. Without the wait it would remain as a zombie and its id would still count as
  // existing. `_exit` keeps the child from running the exit handlers it shares with the test
  // program.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  // A temporary is named with a dot, the target's file name, `.tmp-`, the writer's process id and
  // a number. This one is for the same target and from this process, so it can only come from an
  // earlier write that failed.
  const std::string ours = ".store.txt.tmp-" + std::to_string(::getpid()) + "-7";
  const std::string endedWriter = ".other.txt.tmp-" + std::to_string(ended) + "-3";
  const std::string liveWriter = ".store.txt.tmp-" + std::to_string(::getppid()) + "-0";
  // Each name has one reason to stay: the parent process is alive, process 1 is always running,
  // `x` is no process id, the leading dot is missing, or this process may still be writing that
  // other file.
  const std::vector<std::string> kept = {liveWriter, ".other.txt.tmp-1-0", ".store.txt.tmp-x-0", "store.txt.tmp-1-0",
                                         ".other.txt.tmp-" + std::to_string(::getpid()) + "-0"};
  for (const auto& name : kept) writeText(folder_ / name, "leftover");
  writeText(folder_ / ours, "leftover");
  // Has to be the last leftover created. Each writeText clears the folder too, so a later one
  // would remove this file before the write under test.
  writeText(folder_ / endedWriter, "leftover");

  writeText(file, "content");

  std::vector<std::string> expected = kept;
  expected.push_back("store.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(folder_), expected);
}

TEST_F(StoreTest, ReadingAMissingFileNamesThePathAndTheError) {
  const fs::path file = folder_ / "absent.txt";
  const auto error = readWholeFile(file);
  ASSERT_FALSE(error);
  EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
  EXPECT_NE(error.message().find(std::strerror(ENOENT)), std::string::npos) << error.message();
}

// ---------------------------------------------------------------------------------------------
// Key-value store

bool sameValue(const KeyValueStore::Value& a, const KeyValueStore::Value& b) {
  // Comparing the held types first also makes the std::get below valid, as `b` then holds a float
  // whenever `a` does.
  if (a.index() != b.index()) return false;
  if (const float* x = std::get_if<float>(&a)) {
    // Compares bits because `==` calls 0.0f and -0.0f equal, and a store that lost the sign would
    // pass unnoticed.
    return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

TEST_F(StoreTest, EveryTypeOfValueReadsBackExactlyAndOnlyAsItsOwnType) {
  using Value = KeyValueStore::Value;
  // Covers the ends of each type's range and characters that could be mistaken for the file's own
  // separators or escapes, in keys as well as values. The length 8 for the control bytes takes in
  // the literal's terminating zero, so that value has a zero in the middle and another at its end.
  const std::vector<std::pair<std::string, Value>> cases = {
      {"zero", 0},
      {"negative", -1},
      {"int max", INT_MAX},
      {"int min", INT_MIN},
      {"third", 1.0f / 3.0f},
      {"tenth", 0.1f},
      {"negative zero", -0.0f},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min()},
      {"float max", std::numeric_limits<float>::max()},
      {"float lowest", std::numeric_limits<float>::lowest()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"minus infinity", -std::numeric_limits<float>::infinity()},
      {"empty", std::string()},
      {"plain", std::string("Ada")},
      {"spaces and breaks", std::string(" two  spaces\nnew line\r\ttab ")},
      {"escapes", std::string("\\s \\x41 \\")},
      {"control bytes", std::string("\x01\x1f\x7f\0end", 8)},
      {"utf-8", std::string("h\xc3\xa9llo \xe2\x98\x83")},
      {"", std::string("empty key")},
      {"key\nwith \\ odd\tbytes", 42},
  };
  const fs::path file = folder_ / "store.txt";
  {
    // This store is gone before the next one opens the file, so the values compared below can only
    // come from disk.
    KeyValueStore store;
    ASSERT_TRUE(store.open(file));
    for (const auto& [key, value] : cases) {
      if (const int* i = std::get_if<int>(&value)) store.setInt(key, *i);
      if (const float* f = std::get_if<float>(&value)) store.setFloat(key, *f);
      if (const std::string* s = std::get_if<std::string>(&value)) store.setString(key, *s);
    }
    const auto saved = store.save();
    ASSERT_TRUE(saved) << saved.message();
  }

  KeyValueStore store;
  ASSERT_TRUE(store.open(file));
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE("key \"" + key + "\"");
    ASSERT_TRUE(store.hasKey(key));
    // Each getter gives the stored value for its own type and the fallback for the others.
    const Value asInt = store.getInt(key, 12345);
    const Value asFloat = store.getFloat(key, 0.5f);
    const Value asString = store.getString(key, "fallback");
    // For "third" the int getter must give 12345, the float getter the exact bits of 1/3 and the
    // string getter "fallback". No case stores one of the three fallbacks, so a fallback cannot
    // pass for a stored value.
    EXPECT_TRUE(sameValue(asInt, std::holds_alternative<int>(value) ? value : Value(12345)));
    EXPECT_TRUE(sameValue(asFloat, std::holds_alternative<float>(value) ? value : Value(0.5f)));
    EXPECT_TRUE(sameValue(asString, std::holds_alternative<std::string>(value) ? value : Value(std::string("fallback"))));
  }
  EXPECT_FALSE(store.hasKey("never set"));
  EXPECT_EQ(store.getInt("never set", 7), 7);
}

TEST_F(StoreTest, NotANumberStaysNotANumber) {
  const fs::path file = folder_ / "store.txt";
  KeyValueStore store;
  ASSERT_TRUE(store.open(file));
  store.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
  store.setFloat("minus nan", -std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(store.save());

  KeyValueStore reopened;
  ASSERT_TRUE(reopened.open(file));
  EXPECT_TRUE(std::isnan(reopened.getFloat("nan")));
  // A NaN is unequal even to itself, so the test asks for its kind and its sign instead of
  // comparing values.
  EXPECT_FALSE(std::signbit(reopened.getFloat("nan")));
  EXPECT_TRUE(std::isnan(reopened.getFloat("minus nan")));
  EXPECT_TRUE(std::signbit(reopened.getFloat("minus nan")));
}

TEST_F(StoreTest, FileListsKeysInOrderWhateverTheOrderTheyWereSet) {
  KeyValueStore forwards;
  forwards.setInt("apple", 1);
  forwards.setFloat("banana", 2.5f);
  forwards.setString("cherry", "red fruit");
  // Reaches the same contents by another route: reverse order, one value overwritten, one key
  // added and deleted, and one deleted that was never set. None of that may show in the text.
  KeyValueStore backwards;
  backwards.setString("cherry", "stone");
  backwards.setString("cherry", "red fruit");
  backwards.setFloat("banana", 2.5f);
  backwards.setString("damson", "gone");
  backwards.setInt("apple", 1);
  backwards.deleteKey("damson");
  backwards.deleteKey("never there");

  const std::string text = forwards.serialize();
  EXPECT_EQ(backwards.serialize(), text);
  // Cuts the text at its last line, so the layout is compared without fixing the checksum's value.
  // The space in "red fruit" is written as `\s`, which leaves plain spaces to separate the fields.
  EXPECT_EQ(text.substr(0, text.rfind("checksum ")),
            "runner key-value store 1\n"
            "i apple 1\n"
            "f banana 2.5\n"
            "s cherry red\\sfruit\n");
}

TEST_F(StoreTest, SetReplacesAValueOfAnotherType) {
  KeyValueStore store;
  store.setString("score", "none");
  // A key holds one value of one type. Setting an int drops the string, so getString falls back
  // rather than converting 10 to text.
  store.setInt("score", 10);
  EXPECT_EQ(store.getInt("score", -1), 10);
  EXPECT_EQ(store.getString("score", "fallback"), "fallback");
  store.setFloat("score", 1.5f);
  EXPECT_EQ(store.getInt("score", -1), -1);
  EXPECT_EQ(store.getFloat("score", -1.0f), 1.5f);
}

TEST_F(StoreTest, ChangesReachTheFileOnlyOnSaveExceptDeleteAllWhichSavesAtOnce) {
  const fs::path file = folder_ / "store.txt";
  KeyValueStore store;
  ASSERT_TRUE(store.open(file));
  store.setInt("best", 3);
  store.setString("name", "Ada");
  ASSERT_TRUE(store.save());
  store.setInt("best", 4);
  store.deleteKey("name");
  {
    // Opens the file while the first store still holds unsaved changes, so it must find 3 and the
    // name, not the 4 and the deletion.
    KeyValueStore reader;
    ASSERT_TRUE(reader.open(file));
    EXPECT_EQ(reader.getInt("best"), 3);
    EXPECT_TRUE(reader.hasKey("name"));
  }

  ASSERT_TRUE(store.deleteAll());
  EXPECT_FALSE(store.hasKey("best"));
  KeyValueStore reader;
  ASSERT_TRUE(reader.open(file));
  EXPECT_FALSE(reader.hasKey("best"));
  EXPECT_FALSE(reader.hasKey("name"));
  // Equal text shows that deleteAll wrote a complete empty store instead of removing or emptying
  // the file.
  EXPECT_EQ(reader.serialize(), readText(file));
}

TEST_F(StoreTest, MissingFileIsAnEmptyStoreWithoutWarning) {
  KeyValueStore store;
  EXPECT_TRUE(store.open(folder_ / "first-run.txt"));
  EXPECT_FALSE(store.hasKey("anything"));
  // Opening must not create the file; that is left to a save.
  EXPECT_FALSE(fs::exists(folder_ / "first-run.txt"));
}

TEST_F(StoreTest, StoreNeverOpenedLivesInMemory) {
  KeyValueStore store;
  store.setInt("a", 1);
  // Without a file there is nothing to write, yet save and deleteAll report success, so callers
  // need no special case.
  EXPECT_TRUE(store.save());
  EXPECT_EQ(store.getInt("a"), 1);
  EXPECT_TRUE(store.deleteAll());
  EXPECT_FALSE(store.hasKey("a"));
}

TEST_F(StoreTest, CorruptFileIsReportedOnceAndReplacedByAnEmptyStore) {
  KeyValueStore original;
  original.setInt("best", 1200);
  original.setFloat("volume", 0.75f);
  original.setString("name", "Ada Lovelace");
  const std::string valid = original.serialize();
  const std::size_t checksumLine = valid.rfind("checksum ");

  std::string changedValue = valid;
  // The replacement has the same length and is still a valid int, so the line parses and only the
  // checksum gives the edit away.
  changedValue.replace(changedValue.find("1200"), 4, "9999");
  std::string changedChecksum = valid;
  // "checksum " is 9 characters long, so this is the first character of the checksum itself. A '0'
  // becomes '1' and anything else becomes '0', so it always changes.
  changedChecksum[checksumLine + 9] = changedChecksum[checksumLine + 9] == '0' ? '1' : '0';
  std::string trailing = valid + "i extra 1\n";

  struct Case {
    const char* name;
    std::string bytes;
  };
  // A file of no bytes is damage, whereas a missing file is an ordinary first start. The garbage
  // bytes are given with their length because they contain zeros, at which a plain literal would
  // be cut short.
  const std::vector<Case> cases = {
      {"value edited", changedValue},
      {"checksum edited", changedChecksum},
      {"torn in the middle", valid.substr(0, valid.size() / 2)},
      {"torn before the checksum line", valid.substr(0, checksumLine)},
      {"torn inside the checksum line", valid.substr(0, valid.size() - 3)},
      {"line after the checksum", trailing},
      {"garbage bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
      {"empty file", ""},
      {"checksum line only", valid.substr(checksumLine)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const fs::path file = folder_ / "store.txt";
    const fs::path aside = folder_ / "store.txt.corrupt";
    writeText(file, bytes);

    KeyValueStore store;
    const auto warning = store.open(file);
    ASSERT_FALSE(warning);
    EXPECT_NE(warning.message().find(file.string()), std::string::npos) << warning.message();
    EXPECT_NE(warning.message().find("corrupt"), std::string::npos) << warning.message();
    EXPECT_FALSE(store.hasKey("best"));
    EXPECT_EQ(readText(aside), bytes);  // kept for whoever wants to look at it

    // Only once: the next start finds no file and starts empty without a word.
    KeyValueStore nextStart;
    // Opens without a warning because the damaged file was moved aside rather than copied.
    EXPECT_TRUE(nextStart.open(file));
    nextStart.setInt("best", 5);
    ASSERT_TRUE(nextStart.save());
    KeyValueStore afterSave;
    EXPECT_TRUE(afterSave.open(file));
    EXPECT_EQ(afterSave.getInt("best"), 5);
    fs::remove(file);
    fs::remove(aside);  // each case's copy of its own (a second damage would go beside the first)
  }
}

TEST_F(StoreTest, ValidFileIsNotTakenForCorrupt) {
  // Guards the corrupt-file cases above: the untouched bytes they start from parse.
  KeyValueStore original;
  original.setInt("best", 1200);
  auto entries = KeyValueStore::parse(original.serialize());
  ASSERT_TRUE(entries) << entries.message();
  EXPECT_EQ(entries->size(), 1u);
  // An empty store still has text of its own that parses to no entries, unlike the empty file
  // rejected above.
  auto none = KeyValueStore::parse(KeyValueStore().serialize());
  ASSERT_TRUE(none) << none.message();
  EXPECT_TRUE(none->empty());
}

TEST_F(StoreTest, UnreadableFileIsReportedAndGivesAnEmptyStore) {
  const fs::path file = folder_ / "store.txt";
  fs::create_directory(file);  // unreadable as a file, whoever runs the test
  KeyValueStore store;
  const auto warning = store.open(file);
  ASSERT_FALSE(warning);
  EXPECT_NE(warning.message().find(file.string()), std::string::npos) << warning.message();
  EXPECT_FALSE(store.hasKey("anything"));
  EXPECT_EQ(store.getInt("anything", 3), 3);
}

// Generation k of the store that the killed writer below cycles through: sizes and key sets
// differ between generations, so a mix of two would not pass for either.
void fillGeneration(KeyValueStore& store, int generation) {
  // The contents depend on the number alone, so a reader can rebuild them from the stored
  // "generation" and compare.
  store.setInt("generation", generation);
  store.setFloat("ratio", static_cast<float>(generation) / 7.0f);
  // Generation 13 gives 13 * 113 = 1469 times the letter 'n', and the extra keys 0 to 2 because 13
  // % 5 is 3.
  store.setString("payload", std::string(static_cast<std::size_t>(generation % 37) * 113,
                                         static_cast<char>('a' + generation % 26)));
  for (int extra = 0; extra < 5; ++extra) {
    const std::string key = "extra " + std::to_string(extra);
    if (extra < generation % 5) {
      store.setInt(key, generation);
    } else {
      // The writer reuses one store for all generations, so surplus keys must go: generation 4
      // sets four extras and generation 5 none.
      store.deleteKey(key);
    }
  }
}

// Empty if `file` holds exactly one complete generation, else what is wrong.
std::string completeGenerationProblem(const fs::path& file) {
  // The file is read once, and both the parsing and the comparison use that text. A second read
  // could meet a newer generation and report a difference that was never on disk.
  auto text = readWholeFile(file);
  if (!text) return text.message();
  auto parsed = KeyValueStore::parse(*text);
  if (!parsed) return parsed.message();
  const KeyValueStore::Entries& entries = *parsed;
  const auto found = entries.find("generation");
  if (found == entries.end() || !std::holds_alternative<int>(found->second)) return "no generation";
  KeyValueStore expected;
  fillGeneration(expected, std::get<int>(found->second));
  // Comparing whole texts works because serialize() orders the keys itself, however the store was
  // filled.
  if (expected.serialize() != *text) return "content differs from its generation";
  return {};
}

TEST_F(StoreTest, WriterKilledMidLoopLeavesACompleteOldOrNewStore) {
  const fs::path file = folder_ / "store.txt";
  {
    // Generation 0 is saved before the fork, so a reader finds a complete file even if it looks
    // before the child's first save.
    KeyValueStore store;
    ASSERT_TRUE(store.open(file));
    fillGeneration(store, 0);
    ASSERT_TRUE(store.save());
  }

  const pid_t writer = ::fork();
  ASSERT_NE(writer, -1) << std::strerror(errno);
  // The child has to leave through `_exit` on every path, or it would go on to run the rest of the
  // test program as a second copy. It reports trouble by exit code, since an assertion failing
  // there would be recorded only in its own memory.
  if (writer == 0) {
    // The child only writes; it is killed long before it could finish on its own.
    KeyValueStore store;
    if (!store.open(file)) ::_exit(2);
    for (int generation = 1; generation < 1000000; ++generation) {
      fillGeneration(store, generation);
      if (!store.save()) ::_exit(1);
    }
    ::_exit(0);
  }

  // Readers in the meantime see whole generations only; the child is killed before any assertion
  // can end the test.
  const std::vector<std::string> problems =
      runner::test::watchThenKill(writer, [&] { return completeGenerationProblem(file); });
  EXPECT_EQ(problems, std::vector<std::string>{});

  // Looks once more after the kill, when the file can no longer change, because the last save may
  // have been cut off at any point.
  EXPECT_EQ(completeGenerationProblem(file), "");
  // The killed writer's temporary, if it left one, goes with the next successful save.
  KeyValueStore store;
  ASSERT_TRUE(store.open(file));
  ASSERT_TRUE(store.save());
  EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"store.txt"});
}

}  // namespace
}  // namespace runner
