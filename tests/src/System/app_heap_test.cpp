// The application's start-up over the synthetic game disc, up to the common data after the logos:
// the boot heap is destroyed there, and every service the application keeps must outlive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

TEST(ApplicationHeaps, TheServicesOutliveTheBootHeap) {
  const auto disc = fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout());
  setenv("KVR_PORT_DISC", disc_test::scratch_file("app_heap.iso", disc.bytes).c_str(), 1);
  // The card images go beside the working folder: the scratch folder (the program runs alone).
  ASSERT_EQ(chdir(disc_test::scratch_dir().c_str()), 0);

  TApplication& app = gApplication;
  app.initialize();
  ZCOHeap* boot = app.mHeap;
  ASSERT_NE(boot, nullptr);
  EXPECT_NE(ZCOHeap::currentHeap(), ZCOHeap::rootHeap()) << "the boot loader runs on the boot heap";
  app.joinLoader();
  app.loadSystemData();
  app.joinLoader();

  struct Kept {
    const char* name;
    const void* object;
  } const kept[] = {
      {"pad 1", app.mPads[0]},        {"pad 2", app.mPads[1]},
      {"pad 3", app.mPads[2]},        {"pad 4", app.mPads[3]},
      {"root fader", app.mFader},     {"rumble manager", app.mRumble},
      {"flag store", TFlagStore::instance()}, {"frame meter", TFrameMeter::instance()},
      {"draw-sync manager", TDrawSyncManager::instance()},
  };
  for (const Kept& k : kept) {
    ASSERT_NE(k.object, nullptr) << k.name;
    EXPECT_NE(ZCOHeap::findOwnerHeap(k.object), boot) << k.name << " lives in the boot heap";
  }

  app.loadCommonData();
  // The new game heap is carved over the boot heap's old place. The test's own allocations go to
  // the C heap from here; filling the game heap whole must leave the services alone.
  ZCOHeap* game = ZCOHeap::makeCurrentHeap(nullptr);
  ASSERT_EQ(game, app.mHeap);
  const std::int32_t room = game->getFreeSize();
  ASSERT_GT(room, 0);
  void* block = ZCOHeap::alloc(static_cast<std::uint32_t>(room), 4, game);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, static_cast<std::size_t>(room));
  for (std::int32_t port = 0; port < 4; ++port) {
    SCOPED_TRACE(port);
    const TPlayerPad* pad = app.mPads[port];
    EXPECT_EQ(pad->mPort, port) << "the pad was destroyed with the boot heap";
    EXPECT_NE(dynamic_cast<const TPlayerPad*>(static_cast<const ZTLControllerPad*>(pad)), nullptr);
  }
}

}  // namespace
