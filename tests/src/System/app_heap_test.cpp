// The application's start-up over the synthetic game disc, up to the common data after the logos:
// the boot heap is destroyed there, and every service the application keeps must outlive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "StandIn/StandIns.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/FrameMeter.h"
#include "System/PlayerPad.h"
#include "Zcore/ZCOHeap.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

// What the start-up showed; the process has one application, so it starts once however often the
// case runs.
struct StartUp {
  std::vector<std::string> inBootHeap;  // services found in the boot heap before it died
  bool gameHeapFilled = false;
};

const StartUp& startUp() {
  static const StartUp facts = [] {
    StartUp s;
    // The card images go beside the working folder: the scratch folder (the program runs alone).
    if (chdir(disc_test::scratch_dir().c_str()) != 0) return s;
    const auto disc = fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout());
    setenv("KVR_PORT_DISC", disc_test::scratch_file("app_heap.iso", disc.bytes).c_str(), 1);

    TApplication& app = gApplication;
    app.initialize();
    ZCOHeap* boot = app.mHeap;
    app.joinLoader();
    app.loadSystemData();
    app.joinLoader();
    const std::pair<const char*, const void*> kept[] = {
        {"pad 1", app.mPads[0]},
        {"pad 2", app.mPads[1]},
        {"pad 3", app.mPads[2]},
        {"pad 4", app.mPads[3]},
        {"root fader", app.mFader},
        {"rumble manager", app.mRumble},
        {"flag store", TFlagStore::instance()},
        {"frame meter", TFrameMeter::instance()},
        {"draw-sync manager", TDrawSyncManager::instance()},
    };
    for (const auto& [name, object] : kept) {
      if (object == nullptr || ZCOHeap::findOwnerHeap(object) == boot) s.inBootHeap.push_back(name);
    }

    app.loadCommonData();
    // The new game heap is carved over the boot heap's old place. Allocations from here go to the
    // C heap; the game heap is filled whole, as a stage would.
    ZCOHeap* game = ZCOHeap::makeCurrentHeap(nullptr);
    // Services already found in the boot heap are reported as such, not as a crash of their threads.
    if (!s.inBootHeap.empty()) return s;
    const std::int32_t room = game != nullptr ? game->getFreeSize() : 0;
    if (void* block = room > 0 ? ZCOHeap::alloc(static_cast<std::uint32_t>(room), 4, game) : nullptr) {
      std::memset(block, 0xA5, static_cast<std::size_t>(room));
      s.gameHeapFilled = true;
    }
    return s;
  }();
  return facts;
}

TEST(ApplicationHeaps, TheServicesOutliveTheBootHeap) {
  const StartUp& s = startUp();
  EXPECT_TRUE(s.inBootHeap.empty()) << "in the boot heap, or missing: " << testing::PrintToString(s.inBootHeap);
  EXPECT_TRUE(!s.inBootHeap.empty() || s.gameHeapFilled);
  for (std::int32_t port = 0; port < 4; ++port) {
    SCOPED_TRACE(port);
    const TPlayerPad* pad = gApplication.mPads[port];
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->mPort, port) << "the pad was destroyed with the boot heap";
    EXPECT_NE(dynamic_cast<const TPlayerPad*>(static_cast<const ZTLControllerPad*>(pad)), nullptr);
  }
}

}  // namespace
