// Input files from anywhere: parsed or rejected with a line named, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backends/headless/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  runner::InputScript script;
  std::string error;
  if (runner::InputScript::parse(text, "fuzz.txt", script, error)) {
    runner::InputScript again;
    if (!runner::InputScript::parse(script.text(), "again.txt", again, error)) __builtin_trap();
    if (again.text() != script.text()) __builtin_trap();
  } else if (error.rfind("fuzz.txt:", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
