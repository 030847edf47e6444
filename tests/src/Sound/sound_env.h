// The game's sound object over a synthetic audio data set on an in-memory disc, without the audio
// thread (callers run the audio side by hand). The audio kernel starts once per process: one sound
// object serves a program. Data set: sound effects in categories 0, 2 and 4 (0x0002 has two
// variants after it: weights 2, 1 and 1); four music sequences (index 1 in slot 0, 2 in slot 1, 3 in
// slot 2).
#pragma once

#include <cstdint>
#include <vector>

#include "Sound/RSound.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "tests/libs/Zorvane/Zsound/fake_disc.h"
#include "tools/fixtures/audio/audio_fixtures.h"
#include "tools/fixtures/audio/interface_fixtures.h"
#include "tools/fixtures/audio/seq_asm.h"

namespace sound_test {

using fixtures::audio::Bytes;
using fixtures::audio::InfoRecordSpec;

inline void QuietYield(std::uint8_t, std::uint32_t, std::uint32_t) {}
inline std::int32_t QuietMask() { return -1; }
inline void QuietDma(void*, std::uint32_t) {}
inline const DspFrameIo kQuietIo{QuietYield, QuietMask, QuietDma};

// A music sequence: one child that waits.
inline Bytes Music() {
  fixtures::audio::SeqAsm a;
  a.openChild(0, "child").label("wait").wait(100).jump("wait");
  a.label("child").wait(100).jump("child");
  return a.finish();
}

inline InfoRecordSpec Record(std::uint8_t slot, std::uint16_t alt, std::uint32_t flags = 0) {
  InfoRecordSpec r;
  r.flags = flags;
  r.priority = 50;
  r.slot = slot;
  r.altIndex = alt;
  return r;
}

// `extend` may add records of its own to the table before it is written, `allocate` change the
// categories' channels.
inline void AddDataSet(void (*extend)(fixtures::audio::InfoTableSpec&) = nullptr,
                       void (*allocate)(fixtures::audio::AllocationRow&) = nullptr) {
  fixtures::audio::InfoTableSpec t;
  t.header = {0, 1, 0, 0};
  t.groups[0] = {Record(0, 0), Record(0, 0), Record(0, 0, 0xA0000000), Record(0, 0, 0x10000000),
                 Record(0, 0, 0x10000000), Record(0, 0)};
  t.groups[2] = {Record(0, 0)};
  t.groups[4] = {Record(0, 0)};
  t.groups[16] = {Record(0, 0), Record(0, 1), Record(1, 2), Record(2, 3)};
  if (extend != nullptr) extend(t);
  const Bytes info = fixtures::audio::info_table(t);
  Bytes archive;
  std::vector<fixtures::audio::ArchiveEntrySpec> specs;
  for (int i = 0; i < 4; ++i) {
    const Bytes m = Music();
    specs.push_back({static_cast<std::uint32_t>(archive.size()), static_cast<std::uint32_t>(m.size()), -1});
    archive.insert(archive.end(), m.begin(), m.end());
  }
  fixtures::audio::AllocationRow row{};
  row[0] = {2, 2};
  if (allocate != nullptr) allocate(row);
  const Bytes aaf = fixtures::audio::aaf({{1, {{info}}, {}},
                                          {4, {{fixtures::audio::archive_header("seqdata.arc", specs)}}, {}},
                                          {6, {{fixtures::audio::allocation_table({row})}}, {}}});
  zsound_test::gDisc.add("/AudioRes/rSound.aaf", aaf);
  zsound_test::gDisc.add("/AudioRes/Seqs/seqdata.arc", archive);
}

// The current and system heaps just before the sound object was made.
inline ZCOHeap* gCurrentHeapBefore = nullptr;
inline ZCOHeap* gSystemHeapBefore = nullptr;

// Makes the sound object (once) with the voices and channels the audio thread would set up; `extend`
// and `allocate` as for AddDataSet (only the first call's count).
inline RSound* StartSound(void (*extend)(fixtures::audio::InfoTableSpec&) = nullptr,
                          void (*allocate)(fixtures::audio::AllocationRow&) = nullptr) {
  static RSound* sound = [extend, allocate] {
    alignas(32) static DspVoiceBlock blocks[64];
    alignas(32) static DspFxDescriptor fx[4];
    ZCOExpHeap::buildRootHeap(1, false);
    dspSetFrameIo(&kQuietIo);
    audioDiscSetIo(&zsound_test::kFakeIo);
    AddDataSet(extend, allocate);
    gCurrentHeapBefore = ZCOHeap::currentHeap();
    gSystemHeapBefore = ZCOHeap::systemHeap();
    auto* s = new RSound(ZCOHeap::rootHeap(), nullptr, 0, nullptr, 0, nullptr, 0);
    dspAttachBlocks(blocks, fx);
    dspInitHandles();
    dspSetSubframesPerUpdate(1);
    channelsInit();
    voiceQueueInit(32);
    return s;
  }();
  return sound;
}

// One game frame and one audio update.
inline void Frame(RSound* sound) {
  sound->update();
  setSubframesLeft(7);
  dspFrameUpdate();
}

}  // namespace sound_test
