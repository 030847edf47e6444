// Fuzz target of the copy's route-link reader: bytes as a linkdata.bin file. A refused file
// leaves no links; a read one names only nodes of the file, numbers its routes 0, 1, 2 ... in
// node and link order, and names each route by its two node letters.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Enemy/ERuvio.h"
#include "Enemy/GenericEnemy.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

// The reader's neighbours, as the game's: silent reports, the stream's string skip and word read.
int OSPrintReport(const char*, ...) { return 0; }
void skipEnemyRecordString(ZSPInputStream& stream) {
  char scratch[1];
  stream.readString(scratch, sizeof scratch);
}
std::uint32_t ZSGReadU32(ZSPInputStream& stream) {
  std::uint8_t b[4] = {};
  if (stream.read(b, 4) != 4) return 0;
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  const std::vector<std::uint8_t> file(data, data + size);
  TRuvioCopyLinks links;
  const bool ok = parseRuvioCopyLinks(file.data(), static_cast<std::uint32_t>(file.size()), "fuzz.bin", &links);
  if (!ok) {
    if (!links.mNodes.empty() || !links.mRouteNames.empty()) std::abort();
    return 0;
  }
  std::size_t next = 0;
  for (std::size_t n = 0; n < links.mNodes.size(); ++n) {
    for (const TRuvioCopyLinks::Link& link : links.mNodes[n]) {
      if (link.mTarget == TRuvioCopyLinks::kNoLink) {
        if (link.mRoute != TRuvioCopyLinks::kNoLink) std::abort();
        continue;
      }
      if (link.mTarget >= links.mNodes.size() || link.mRoute != next) std::abort();
      const auto& name = links.mRouteNames[next];
      if (name[0] != static_cast<char>('A' + n) || name[1] != static_cast<char>('A' + link.mTarget) || name[2] != 0)
        std::abort();
      ++next;
    }
  }
  if (next != links.mRouteNames.size()) std::abort();
  return 0;
}
