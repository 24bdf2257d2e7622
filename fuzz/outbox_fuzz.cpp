// Outbox files from anywhere: the reader keeps what is whole and says what it dropped, and what
// it kept is an outbox again: written out and read back, it is the same, whole, and numbers no
// event twice.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backends/attribution/outbox.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  runner::Outbox read;
  const auto whole = runner::Outbox::recover(text, read);
  if (!whole && whole.errors().empty()) __builtin_trap();  // a damaged file says why
  for (std::size_t i = 0; i < read.pending.size(); ++i) {
    if (read.pending[i].sequence >= read.nextSequence) __builtin_trap();  // a sequence would come again
    if (i > 0 && read.pending[i - 1].sequence >= read.pending[i].sequence) __builtin_trap();
  }
  runner::Outbox again;
  if (!runner::Outbox::recover(read.serialize(), again)) __builtin_trap();
  if (again.serialize() != read.serialize()) __builtin_trap();
  return 0;
}
