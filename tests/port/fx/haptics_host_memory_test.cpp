// The sound ids the haptics engine takes in queue up in a record kept for the process, but the
// sound code hands them over from the game thread with a stage's heap current. This program's own
// operator new counts what queueing takes outside a malloc scope.
#include "tests/platform/outside_scope_new.h"
#include "tests/port/fx/fx_test_env.h"

namespace {

using fxtest::FxTest;
using outside_scope::g_outside;
using outside_scope::t_watching;

class HapticsHostMemory : public FxTest {};

TEST_F(HapticsHostMemory, QueuedSoundsKeepNothingFromTheHeapCurrentAtTheCall) {
  play_hd();
  // The queue given away at each update starts empty again; a frame's sounds make it grow.
  for (int frame = 0; frame < 3; ++frame) {
    g_outside = 0;
    t_watching = true;
    for (int i = 0; i < 40; ++i) port::haptics::queue_audio_event(18449);
    t_watching = false;
    EXPECT_EQ(g_outside, 0) << "frame " << frame;
    port::haptics::update();
  }
}

}  // namespace
