// The copy's route-link file: a named-object stream of nodes with three one-letter links each,
// read with bounds and refused whole when it does not hold together.
#include <algorithm>

#include "Enemy/ERuvio.h"
#include "Enemy/GenericEnemy.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

bool parseRuvioCopyLinks(const std::uint8_t* data, std::uint32_t size, const char* fileName, TRuvioCopyLinks* out) {
  *out = TRuvioCopyLinks{};
  if (data == nullptr) return false;
  ZSPMemoryInputStream stream(data, static_cast<std::int32_t>(std::min<std::uint32_t>(size, 0x7FFFFFFF)));
  auto refuse = [&](const char* why, std::uint32_t value) {
    OSPrintReport("[enemy] %s: %s (%u); the copy has no routes from it\n", fileName, why, static_cast<unsigned>(value));
    *out = TRuvioCopyLinks{};
    return false;
  };
  // Six bytes, a string, two bytes and a string, as the header and every node record start.
  auto skipHead = [&]() {
    stream.skip(6);
    skipEnemyRecordString(stream);
    stream.skip(2);
    skipEnemyRecordString(stream);
    return !stream.hasError();
  };
  if (!skipHead()) return refuse("the header ends early, at byte", static_cast<std::uint32_t>(stream.position()));
  const std::uint32_t count = ZSGReadU32(stream);
  if (stream.hasError()) return refuse("the header ends before the node count, at byte", static_cast<std::uint32_t>(stream.position()));
  // A node record holds at least 6 + 2 + 2 + 2 + 3 * 3 bytes.
  constexpr std::uint32_t kMinNode = 21;
  const std::uint32_t left = static_cast<std::uint32_t>(stream.remaining());
  if (count > left / kMinNode) return refuse("the node count does not fit the file's size", count);
  if (count >= TRuvioCopyLinks::kNoLink) return refuse("more nodes than a link byte can name", count);
  // Sized once: a stage's heap cannot take back what a growing table would leave behind.
  out->mNodes.resize(count);
  out->mRouteNames.reserve(static_cast<std::size_t>(count) * TRuvioCopyLinks::kLinksPerNode);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!skipHead()) return refuse("a node record ends early, node", i);
    for (auto& link : out->mNodes[i]) {
      stream.skip(2);
      std::uint8_t c = 0;
      if (stream.read(&c, 1) != 1) return refuse("a node's links end early, node", i);
      if (c == '*') continue;
      const std::int32_t target = static_cast<std::int32_t>(c) - 'A';
      if (target < 0 || static_cast<std::uint32_t>(target) >= count) return refuse("a link names no node of the file, link byte", c);
      if (out->mRouteNames.size() >= TRuvioCopyLinks::kNoLink) return refuse("more routes than a byte numbers, node", i);
      link.mTarget = static_cast<std::uint8_t>(target);
      link.mRoute = static_cast<std::uint8_t>(out->mRouteNames.size());
      out->mRouteNames.push_back({static_cast<char>('A' + i), static_cast<char>(c), 0});
    }
  }
  return true;
}
