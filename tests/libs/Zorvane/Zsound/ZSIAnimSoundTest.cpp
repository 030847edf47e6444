// Animation sounds: the ".bas" file's conversion and the player's walk over its keys forwards and
// backwards, with wrap-around ranges, held and one-shot ids and loop passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Zsound/ZSIAnimSound.h"
#include "Zsound/ZSISoundHandle.h"
#include "tools/fixtures/audio/interface_fixtures.h"

namespace {

using fixtures::audio::AnimKeySpec;
using fixtures::audio::Bytes;

// Starts hand out handles of their own and note (frame, id); a start with a handle that still
// holds one keeps it (as the sound-effect manager keeps a sound its owner asks for again).
class Recorder : public ZSIAnimSoundBase {
 public:
  // Each call is noted before the handle is looked at, so a sound that is merely kept alive
  // appears again in starts for the frame that asked for it, while handles grows by new sounds
  // alone.
  void startKeySound(ZSIAudioManager*, std::uint32_t id, ZSISoundHandle** handle, const ZSIEmitter*,
                     std::uint8_t) override {
    starts.push_back({frame, id});
    if (*handle != nullptr) return;
    // The handles are held through unique_ptr because the caller's slot keeps the raw pointer.
    // Growth of the vector moves the owners, not the handle objects, so the slots' pointers stay
    // valid.
    handles.emplace_back(std::make_unique<ZSISoundHandle>());
    handles.back()->mId = id;
    *handle = handles.back().get();
  }
  // The frame member is set before animate, since startKeySound is called from inside it and is
  // not given the frame. Manager and emitter can be null because the override ignores both.
  void run(std::initializer_list<float> frames, float speed = 1.0f) {
    for (float f : frames) {
      frame = f;
      animate(nullptr, nullptr, f, speed, 0, 0);
    }
  }
  // Exact float comparison works because the same literals go to run and to this call. A frame
  // that is run twice returns the ids of both runs, in the order of the starts.
  std::vector<std::uint32_t> idsAt(float f) const {
    std::vector<std::uint32_t> ids;
    for (const auto& s : starts) {
      if (s.first == f) ids.push_back(s.second);
    }
    return ids;
  }
  float frame = 0;
  std::vector<std::pair<float, std::uint32_t>> starts;
  std::vector<std::unique_ptr<ZSISoundHandle>> handles;
};

// The file, 4-byte aligned as the game's loader gives it.
struct File {
  // Conversion happens in words, so bytes keeps the file as built. The word count is rounded up: 6
  // bytes would take (6 + 3) / 4 = 2 words, and size() still reports the unpadded length.
  explicit File(const std::vector<AnimKeySpec>& keys) : bytes(fixtures::audio::bas_file(keys)) {
    words.resize((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
  Bytes bytes;
  std::vector<std::uint32_t> words;
};

// The flags as the tests below use them: 0x1 keeps a key from playing backwards, 0x2 from playing
// forwards, and 0x8 ties it to the loop pass given in pass.
AnimKeySpec Key(std::uint32_t id, float start, float end, std::uint32_t flags = 0, std::uint8_t pass = 0) {
  AnimKeySpec k;
  k.id = id;
  k.start = start;
  k.end = end;
  k.flags = flags;
  k.loopPass = pass;
  return k;
}

TEST(AnimSoundFile, IsConvertedOnceAndItsCountBoundedByItsSize) {
  File f({Key(0x1001, 5, 9), Key(0x1002, 10, 12)});
  EXPECT_EQ(convertAnimSoundFile(f.data(), f.size()), 2u);
  EXPECT_EQ(f.data()[7], kAnimSoundConverted);
  const auto* keys = reinterpret_cast<const ZSIAnimSoundKey*>(f.data() + 8);
  EXPECT_EQ(keys[1].mId, 0x1002u);
  EXPECT_FLOAT_EQ(keys[0].mEnd, 9.0f);
  // The copy is taken after the first conversion. A second byte swap would turn the words back to
  // file order, and the comparison below would show it.
  std::vector<std::uint32_t> once(f.words);
  EXPECT_EQ(convertAnimSoundFile(f.data(), f.size()), 2u);
  EXPECT_EQ(f.words, once) << "a converted file is not converted again";
  ::testing::internal::CaptureStdout();
  // The size is 60 bytes: 8 for the header and 32 for the first key leave 20 of the 32 that the
  // second needs. The data is already converted here, so the bound holds for converted files too.
  EXPECT_EQ(convertAnimSoundFile(f.data(), 8 + 32 + 20), 1u) << "the second key does not fit";
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("2 keys named, room for 1"), std::string::npos);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(convertAnimSoundFile(f.data(), 6), 0u);
  ::testing::internal::GetCapturedStdout();
}

TEST(AnimSound, ForwardsKeysPlayWhenTheirStartFrameIsReached) {
  File f({Key(0x1001, 0, 1), Key(0x1002, 10, 20), Key(0x1003, 10.5f, 11, 0x2), Key(0x1004, 30, 31, 0x1)});
  Recorder r;
  r.setAnimation(f.data(), f.size(), 1, 0);
  r.run({0, 5, 10, 15, 25, 30});
  EXPECT_EQ(r.idsAt(0), (std::vector<std::uint32_t>{0x1001})) << "a start equal to the frame plays in that frame";
  EXPECT_EQ(r.idsAt(10), (std::vector<std::uint32_t>{0x1002}));
  EXPECT_EQ(r.idsAt(15), (std::vector<std::uint32_t>{0x1002})) << "in its range it is kept alive; 0x1003 is backwards only";
  EXPECT_TRUE(r.idsAt(25).empty()) << "out of its range the slot is dropped";
  EXPECT_EQ(r.idsAt(30), (std::vector<std::uint32_t>{0x1004})) << "not played backwards, so played forwards";
}

// Backwards, a range runs from a higher start down to a lower end, and the keys, sorted by rising
// start, are walked from the last one. Index 2 is therefore 0x1003, which starts at 30.
TEST(AnimSound, BackwardsIsTheMirrorImage) {
  File f({Key(0x1001, 5, 5), Key(0x1002, 20, 10, 0x1), Key(0x1003, 30, 25)});
  Recorder r;
  r.setAnimation(f.data(), f.size(), -1, 40);
  EXPECT_EQ(r.mLoopPass, -1);
  r.run({40});
  r.mNextKey = 2;  // a backward run starts at its last key
  r.run({32, 30, 27, 20, 4});
  EXPECT_EQ(r.idsAt(30), (std::vector<std::uint32_t>{0x1003}));
  EXPECT_EQ(r.idsAt(27), (std::vector<std::uint32_t>{0x1003})) << "30 > 27 > 25: in range";
  EXPECT_TRUE(r.idsAt(20).empty()) << "0x1002 does not play backwards";
  EXPECT_EQ(r.idsAt(4), (std::vector<std::uint32_t>{0x1001}));
}

TEST(AnimSound, WrapRangesAndOneShotsSharingAnId) {
  File f({Key(0x1001, 50, 10), Key(0x1001, 55, 60), Key(0x1005, 55.5f, 59)});
  Recorder r;
  // The first key's range crosses the loop's seam: it covers frames from 50 up and frames below
  // 10. At 55 the key at 55.5 is still ahead. The jump to 5 first finishes the old pass up to 55 +
  // 1 = 56, which takes in 55.5 and gives 0x1005 its start.
  r.setAnimation(f.data(), f.size(), 1, 0);
  r.run({50, 55, 5, 20});
  EXPECT_EQ(r.idsAt(50), (std::vector<std::uint32_t>{0x1001}));
  EXPECT_EQ(r.idsAt(55), (std::vector<std::uint32_t>{0x1001})) << "kept alive; the second key with its id is skipped";
  EXPECT_EQ(r.mSlots[1].mActive, 0) << "no second slot for the same one-shot id";
  EXPECT_EQ(r.idsAt(5), (std::vector<std::uint32_t>{0x1005, 0x1001}))
      << "the wrap plays the keys up to the last frame + speed, then 5 < end 10 keeps the first alive";
  EXPECT_TRUE(r.idsAt(20).empty()) << "between end and start: out of range";
}

TEST(AnimSound, LoopPassesCountTo256) {
  File f({Key(0x1001, 0, 1, 0x8, 1), Key(0x1002, 0, 1, 0x8, 255), Key(0x1003, 0, 1, 0x8, 0)});
  Recorder r;
  r.setAnimation(f.data(), f.size(), 1, 0);
  // Every run at 0 after one at 5 wraps: 299 passes.
  for (int run = 0; run < 600; ++run) r.run({static_cast<float>(run % 2 == 0 ? 0 : 5)});
  // The counter has to stop at 256. The pass byte of a key holds 0 to 255, so a counter that
  // returned to 0 within the 299 passes would play the third key a second time.
  int plays[3] = {};
  for (const auto& s : r.starts) ++plays[s.second - 0x1001];
  EXPECT_EQ(plays[0], 1) << "only on pass 1";
  EXPECT_EQ(plays[1], 1) << "only on pass 255";
  EXPECT_EQ(plays[2], 1) << "only on the first run";
  EXPECT_EQ(r.mLoopPass, 256) << "counted to 256 and no further: no pass byte matches it";
}

TEST(AnimSound, RebindingKeepsHeldSoundsAndADirectionOf0PlaysNothing) {
  File f({Key(0x1401, 0, 100), Key(0x1001, 0, 100)});
  Recorder r;
  r.setAnimation(f.data(), f.size(), 1, 0);
  r.run({0});
  ASSERT_EQ(r.starts.size(), 2u);
  File g({Key(0x1002, 0, 0)});
  r.setAnimation(g.data(), g.size(), 0, 0);
  EXPECT_EQ(r.mSlots[0].mActive, 1) << "a held sound survives the new animation";
  EXPECT_EQ(r.mSlots[1].mActive, 0);
  // With a direction of 0 the run itself is part of the check, as a walk that stepped by 0 would
  // not return. The count of 2 also shows that the held slot is not asked for again.
  r.run({0, 1, 2});
  EXPECT_EQ(r.starts.size(), 2u) << "direction 0: no key plays, and the walk ends";
}

}  // namespace
