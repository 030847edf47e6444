// The memory-card self-test (see card_test.h).
#include "port/selftest/card_test.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "System/CardSaveAgent.h"
#include "System/FlagStore.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/card/card_api.h"
#include "port/bugreport_parts.h"

void VIAwaitRetrace();

namespace port::cardtest {
namespace {

// The part of a block that the test compares; bytes in front of the data offset or past the sealed
// bytes stay out of the comparison.
constexpr std::uint32_t kBlockData = kCardSealedBytes - kCardDataOffset;  // 8184
// The 64-byte marker has to end inside the compared data, or the copies through kMarkerOffset
// would run past it.
static_assert(kMarkerOffset + 64 <= kBlockData);
constexpr std::size_t kMarkerShown = 48;

struct Memory {
  alignas(32) std::uint8_t block[kCardBlockSize];
  alignas(32) std::uint8_t work[kCardWorkAreaSize];
  alignas(32) std::uint8_t stack[0x4000];
  // Nothing here fills the icon and the banner: as static storage they are handed to the agent as
  // zero bytes.
  std::uint8_t icon[2560];
  std::uint8_t banner[3584];
};
Memory g_memory;  // process-wide: the agent's thread keeps using it after the test returns

// Polls until an answer other than busy; false when the last poll is still busy.
bool poll(TCardSaveAgent& agent, void (*wait)(), std::int32_t& result) {
  // Makes up to kPolls polls with one wait fewer, since no poll would follow the last wait.
  for (int i = 0; i < kPolls; ++i) {
    result = agent.pollResult();
    if (result != TCardSaveAgent::kBusy) return true;
    if (i + 1 < kPolls) wait();
  }
  return false;
}

// Prints the step's line; true when it answered 0 in time.
bool step(std::FILE* out, TCardSaveAgent& agent, void (*wait)(), const char* name, std::int32_t& result) {
  if (!poll(agent, wait, result)) {
    std::fprintf(out, "[cardtest] %s: timed out\n", name);
    result = TCardSaveAgent::kBusy;
    return false;
  }
  std::fprintf(out, "[cardtest] %-22s -> %d\n", name, result);
  // A non-zero answer is printed but not counted here. The caller decides what is a failure,
  // because kNoFile from the first header read is an expected answer.
  return result == 0;
}

std::uint8_t* block_data(TCardSaveAgent& agent) { return agent.blockBuffer() + kCardDataOffset; }

// The marker as read from the card, up to 48 bytes: another program's save may hold any bytes there.
std::string marker_text(TCardSaveAgent& agent) {
  // The length is capped at 49 bytes, so a marker without a terminator cannot run on through the
  // block.
  const char* marker = reinterpret_cast<const char*>(block_data(agent) + kMarkerOffset);
  return port::bugreport::printable_text(std::string_view(marker, strnlen(marker, kMarkerShown + 1)), kMarkerShown);
}

void print_scan(std::FILE* out, const CardSaveSummary* scan, bool with_time) {
  for (int i = 0; i < 3; ++i) {
    if (with_time) {
      std::fprintf(out, "[cardtest]   slot %d: state %d, shines %u, last saved %llu\n", i, scan[i].state,
                   static_cast<unsigned>(scan[i].shineCount), static_cast<unsigned long long>(scan[i].saveTime));
    } else {
      std::fprintf(out, "[cardtest]   slot %d: state %d, shines %u\n", i, scan[i].state,
                   static_cast<unsigned>(scan[i].shineCount));
    }
  }
}

}  // namespace

// Goes through the whole sequence even after a failed step, so the log still shows how the later
// ones behave. The return value is the number of counted failures, 0 for a pass.
int run_with(TCardSaveAgent& agent, TFlagStore& flags, void (*wait)(), std::time_t now, std::FILE* out) {
  int failures = 0;
  std::int32_t result = 0;
  CardSaveSummary scan[3] = {};
  // Static, which keeps some 8 KB off the stack but makes all calls share one copy.
  alignas(4) static std::uint8_t expected[kBlockData];

  result = agent.probe();
  std::fprintf(out, "[cardtest] %-22s -> %d\n", "probe", result);
  if (result != 0) ++failures;

  agent.requestReadHeader();
  step(out, agent, wait, "readOptionBlock", result);
  std::int32_t header = result;
  // A card without the save file is a normal start: the file is created and the header read again,
  // and that second answer is the one that counts. Any other non-zero answer goes straight to the
  // failure check.
  if (result == TCardSaveAgent::kNoFile) {
    agent.requestCreateFile();
    if (!step(out, agent, wait, "createFile", result)) ++failures;
    agent.requestReadHeader();
    step(out, agent, wait, "readOptionBlock (new)", result);
    header = result;
  }
  if (header != 0) ++failures;

  agent.requestScan(scan);
  if (!step(out, agent, wait, "getBookmarkInfos", result)) ++failures;
  print_scan(out, scan, true);

  agent.requestReadSave(2);
  if (step(out, agent, wait, "readBlock(2)", result)) {
    const char* marker = reinterpret_cast<const char*>(block_data(agent) + kMarkerOffset);
    // One is taken off sizeof for the terminator, so just the tag has to match; the time and pass
    // number behind it differ between writes.
    if (std::memcmp(marker, kMarkerTag, sizeof kMarkerTag - 1) == 0) {
      std::fprintf(out, "[cardtest]   previous run's marker: %s\n", marker_text(agent).c_str());
    } else {
      std::fprintf(out, "[cardtest]   no previous marker in slot 2\n");
    }
  }

  // Both passes write slot 2 with different marker text, and expected ends up holding the second.
  // A card that kept the first write would therefore differ on read-back.
  for (int pass = 0; pass < 2; ++pass) {
    ZSPMemoryOutputStream stream;
    agent.openDataWriter(stream);
    flags.writeGameData(stream);
    char marker[64];
    std::snprintf(marker, sizeof marker, "%s %lld pass %d", kMarkerTag, static_cast<long long>(now), pass);
    std::memcpy(block_data(agent) + kMarkerOffset, marker, std::strlen(marker) + 1);
    // Copied before the write is requested, so the comparison does not depend on what the agent
    // does with its buffer afterwards.
    std::memcpy(expected, block_data(agent), kBlockData);
    agent.requestWriteSave(2);
    if (!step(out, agent, wait, pass == 0 ? "writeBlock(2) #1" : "writeBlock(2) #2", result)) ++failures;
  }

  // The read-back starts from an unmounted card instead of the mount the writes used. This answer
  // is printed but not counted.
  result = agent.unmount();
  std::fprintf(out, "[cardtest] %-22s -> %d\n", "unmount", result);

  agent.requestReadSave(2);
  if (!step(out, agent, wait, "readBlock(2) back", result)) {
    ++failures;
  } else {
    const bool same = std::memcmp(expected, block_data(agent), kBlockData) == 0;
    std::fprintf(out, "[cardtest]   read-back %s: %s\n", same ? "matches" : "DIFFERS", marker_text(agent).c_str());
    if (!same) ++failures;
    ZSPMemoryInputStream in;
    agent.openDataReader(in);
    flags.readGameData(in);
  }

  {
    ZSPMemoryOutputStream stream;
    agent.openOptionWriter(stream);
    flags.writeOptionData(stream);
  }
  agent.requestWriteHeader();
  if (!step(out, agent, wait, "writeOptionBlock", result)) ++failures;
  agent.requestReadHeader();
  if (!step(out, agent, wait, "readOptionBlock back", result)) ++failures;

  agent.requestScan(scan);
  step(out, agent, wait, "getBookmarkInfos", result);
  // Leaves out the save times, so this listing does not vary with the clock.
  print_scan(out, scan, false);

  char folder[512];
  if (CARDGetCardPath("RQVE", 1, 0, folder, sizeof folder) != 0 && folder[0] != '\0') {
    std::fprintf(out, "[cardtest] card folder: %s\n", folder);
  }
  std::fprintf(out, "[cardtest] %s (%d failures)\n", failures == 0 ? "PASS" : "FAIL", failures);
  return failures;
}

int run() {
  std::fprintf(stderr, "[cardtest] start\n");
  // The root heap comes first because the 0x20000-byte system heap is created inside it and the
  // flag store is given it too.
  ZCOHeap* root = ZCOExpHeap::buildRootHeap(1, true);
  ZCOHeap::makeSystemHeap(ZCOExpHeap::create(0x20000, root, true));
  ZCOHeap::makeCurrentHeap(root);
  TFlagStore::create(root);
  // The US disc's codes in every build: the test's card is always the same one.
  CARDInit("RQVE", "5X");
  Memory& m = g_memory;
  // Never destroyed: its thread outlives the test, which the process ends.
  auto* agent = new TCardSaveAgent(m.block, m.work, 0, 14, m.stack, sizeof m.stack);
  agent->setIconAndBanner(m.icon, m.banner);
  // The wait is one retrace, so a step's time limit is counted in frames.
  return run_with(*agent, *TFlagStore::instance(), VIAwaitRetrace, std::time(nullptr), stderr);
}

}  // namespace port::cardtest
