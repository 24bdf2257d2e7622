// Input files from anywhere, read from a file as the program reads them: parsed or rejected with
// a line named, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/core/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Through a file, as `runner sim --input` reads it.
  static const std::string file = "/dev/shm/runner_input_fuzz_" + std::to_string(::getpid()) + ".txt";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  auto fromFile = runner::InputScript::load(file);
  if (!fromFile && fromFile.message().rfind(file + ":", 0) != 0) __builtin_trap();
  auto script = runner::InputScript::parse(text, "fuzz.txt");
  if (script) {
    auto again = runner::InputScript::parse(script->text(), "again.txt");
    if (!again) __builtin_trap();
    if (again->text() != script->text()) __builtin_trap();
  } else if (script.message().rfind("fuzz.txt:", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
