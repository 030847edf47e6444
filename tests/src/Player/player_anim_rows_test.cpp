// The synthetic hero archive holds the joint animation of every row that a status waits out: a
// status that leaves (or moves on) only when its animation ends would, without that animation,
// never end, and one that ignores input would hold the player on the spot for good.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Player/RuvioAnimTable.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DAnimation.h"
#include "Zcore/ZCOFileLoader.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

KVR_TEST_ROOT_HEAP();

// The rows the states play while they wait for the animation's end, with the state that waits.
struct WaitedRow {
  std::int32_t row;
  const char* status;
};
constexpr WaitedRow kWaitedRows[] = {
    // Wait group.
    {218, "wait: the idle played once"},
    {295, "wait: the hurt stance before its loop"},
    {303, "falling asleep, first part"},
    {304, "falling asleep, second part"},
    {305, "falling asleep, third part"},
    {306, "asleep: settling"},
    {308, "asleep: the sleep's start"},
    {307, "waking"},
    {310, "waking with a start"},
    {150, "leaving the spray stance"},
    {289, "up after being thrown"},
    {243, "back from holding"},
    {78, "landing recovery 0x0C000230"},
    {75, "landing recovery 0x0C000231"},
    {87, "landing recovery 0x0C000232 and 0x0800023A"},
    {190, "landing recovery 0x0C000233"},
    {40, "burnt feet recovery"},
    {152, "hard landing rest"},
    {58, "ground pound landing"},
    {101, "air throw landing, and the throw"},
    {16, "after the skid"},
    {143, "after the slide"},
    // Event and holding groups.
    {95, "door, walked through to the right"},
    {96, "door, walked through to the left"},
    {233, "door, walked through"},
    {270, "arrival, variant 1"},
    {301, "arrival, variant 2"},
    {294, "sand, leg's end"},
    {292, "sand, head's end"},
    {107, "lifting"},
    {272, "grabbing at nothing"},
    {90, "getting up"},
    {110, "putting down"},
    // Ground moving and airborne groups.
    {189, "skid turn and turn end"},
    {1, "knock-down slide 0x20460"},
    {44, "knock-down slide 0x20461"},
    {123, "knock-down slide 0x20462"},
    {124, "knock-down slide 0x20463"},
    {116, "knock-down slide 0x20464"},
    {117, "knock-down slide 0x20465"},
    {138, "knock-down slide 0x20466"},
    {240, "hanging held: hold to hang"},
    {111, "drop jump: the roll before the landing"},
    {247, "jump rolling before the landing pose"},
    {312, "underwater dive's start"},
    // Swim group.
    {277, "entering the water"},
    {279, "stroke start"},
    {298, "swim wall bump"},
    {280, "swim stroke"},
    {282, "stroke end"},
    {283, "stroke end: back to the float"},
    {284, "rising in the water"},
    {296, "diving down (sinking past frame 16)"},
    // Special group.
    {6, "pole catch"},
    {53, "grating catch"},
    {92, "grating move, one hand"},
    {93, "grating move, the other hand"},
    {257, "grating kick"},
    {258, "grating roll up"},
    {259, "grating roll down"},
    {0, "ledge step up"},
    {28, "ledge step down"},
    {52, "ledge jump"},
    {249, "fence catch"},
    {250, "fence catch from a jump"},
    {256, "fence punch"},
    {242, "pull: hang to hold"},
    {234, "pull"},
    {222, "wire turn left (and back)"},
    {223, "wire turn right (and back)"},
    {225, "wire drop"},
    {226, "wire side drop"},
    {228, "wire climb"},
};

// Each row's joint animation is read from the archive the fixture writes, as the body reads it,
// and has frames, so that its end comes.
TEST(PlayerAnimRows, TheHeroArchiveHoldsEveryWaitedOutAnimation) {
  const Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  for (const WaitedRow& w : kWaitedRows) {
    SCOPED_TRACE(std::string("row ") + std::to_string(w.row) + ": " + w.status);
    const ruvio::TRuvioAnimRow* row = ruvio::animRow(w.row);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->mJointAnm, ruvio::kNoJointAnm) << "the row has no animation";
    const std::string path = std::string("/ruvio/bck/ruv_") + ruvio::jointAnmName(row->mJointAnm) + ".bck";
    void* image = ZCOFileLoader::getResourceByPath(path.c_str());
    if (image == nullptr) {
      ADD_FAILURE() << path << " is not in the hero archive";
      continue;
    }
    const std::unique_ptr<Z3DAnimation> anim(
        Z3DAnimLoader::load(image, ZCOFileLoader::getResourceSize(image, nullptr), path.c_str()));
    ASSERT_NE(anim, nullptr) << path;
    EXPECT_GT(anim->mFrameCount, 0) << path;
  }
}

}  // namespace
