/*
 * Names the running build by the GNU build id note in its own loaded image, falling back on a hash
 * of /proc/self/exe when no such note is found. The answer is worked out on the first call and
 * kept for the life of the process.
 */
#include "app/balance/build_identity.hpp"

#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/balance/content_hash.hpp"

namespace runner {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    // High half first, so 0x3f becomes "3f"; bytes keep their order in memory.
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
  return out;
}

/// The GNU build id in the notes of the program itself (the first object the loader lists).
int findBuildId(dl_phdr_info* info, std::size_t, void* out) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    // Segment addresses are relative to where the program was loaded, so the load offset is added.
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    const unsigned char* end = at + segment.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      ElfW(Nhdr) note;
      // Copied out rather than read in place, so the header's alignment does not matter.
      std::memcpy(&note, at, sizeof note);
      const unsigned char* name = at + sizeof note;
      // Name and descriptor are each padded to 4 bytes: a size of 5 takes up 8.
      const unsigned char* desc = name + ((note.n_namesz + 3u) & ~3u);
      // The name size of 4 counts the zero after "GNU".
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
          desc + note.n_descsz <= end) {
        *static_cast<std::string*>(out) = hex(desc, note.n_descsz);
        // A nonzero return stops dl_iterate_phdr.
        return 1;
      }
      at = desc + ((note.n_descsz + 3u) & ~3u);
    }
  }
  return 1;  // only the program itself, never a library
}

std::string programFileHash() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char buf[32];
  // The prefix keeps a file hash from ever equalling a build id, which is hex digits alone.
  std::snprintf(buf, sizeof buf, "file-%016llx", static_cast<unsigned long long>(contentHash(bytes)));
  return buf;
}

}  // namespace

const std::string& buildIdentity() {
  static const std::string identity = [] {
    std::string id;
    dl_iterate_phdr(findBuildId, &id);
    return id.empty() ? programFileHash() : id;
  }();
  return identity;
}

}  // namespace runner
