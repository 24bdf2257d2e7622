#pragma once
/// Which build of the program this is, so that balance shards played by different builds (whose
/// runs may differ in the last bit) are never merged into one report.
#include <string>

namespace runner {

/// The linker's build id of the running program in hex (it changes whenever the program's code
/// does), or, where the program carries none, a hash of the program file.
const std::string& buildIdentity();

}  // namespace runner
