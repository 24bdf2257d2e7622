// tinygltf's code, compiled once for this backend (Debian ships it as a header with its
// implementation behind TINYGLTF_IMPLEMENTATION; the browser build has no shared library).
// Its writer's code (never called) needs <fstream> even without a file system of its own.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include "backends/gltf/tinygltf_config.hpp"
