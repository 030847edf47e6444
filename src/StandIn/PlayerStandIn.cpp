// The record of the player's calls into what lands later.
#include "StandIn/PlayerStandIn.h"

#include <cstring>

#include "port/console/os/os.h"

namespace standin {
namespace {

// Fills from the front and never wraps, so it holds the earliest calls since the last clear.
PlayerCall gCalls[kPlayerCallCapacity];
// Runs on past the capacity, so it is no safe bound for gCalls; readers use playerCallCount, which
// clamps it.
std::size_t gCount = 0;
// Names already announced; a short list, since the names are few.
constexpr std::size_t kNamesSeen = 64;
// Holds the callers' pointers without copying the text, so a name must stay valid for the rest of
// the run, as a string literal does.
const char* gSeen[kNamesSeen] = {};
std::size_t gSeenCount = 0;

// Stores the name on a miss, so the next query with equal text answers true. With the list full a
// new name is not stored and counts as unseen each time.
bool seen(const char* what) {
  for (std::size_t i = 0; i < gSeenCount; ++i) {
    if (std::strcmp(gSeen[i], what) == 0) return true;
  }
  if (gSeenCount < kNamesSeen) gSeen[gSeenCount++] = what;
  return false;
}

}  // namespace

void playerCall(const char* what, std::uint32_t id, const Vec* at) {
  if (!seen(what)) OSPrintReport("[player] stand-in reached: %s (0x%X); later calls only recorded\n", what, id);
  // The position is copied, so the caller's Vec may go away after the call; a null one is recorded
  // as the origin.
  if (gCount < kPlayerCallCapacity) gCalls[gCount] = {what, id, at != nullptr ? *at : Vec{0.0f, 0.0f, 0.0f}};
  ++gCount;
}

std::size_t playerCallCount() { return gCount < kPlayerCallCapacity ? gCount : kPlayerCallCapacity; }

const PlayerCall* playerCallAt(std::size_t index) { return index < playerCallCount() ? &gCalls[index] : nullptr; }

std::size_t countPlayerCalls(const char* what, std::uint32_t id) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < playerCallCount(); ++i) {
    if (std::strcmp(gCalls[i].what, what) == 0 && (id == kAnyId || gCalls[i].id == id)) ++n;
  }
  return n;
}

// The announced names stay, so a name printed before the clear is not printed again.
void clearPlayerCalls() { gCount = 0; }

namespace {
bool gPlazaExitsClosed = false;
}  // namespace

bool mpPlazaExitsClosed() { return gPlazaExitsClosed; }
void setMpPlazaExitsClosed(bool closed) { gPlazaExitsClosed = closed; }

}  // namespace standin
