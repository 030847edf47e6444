// Fuzz target of the recorded-pad player: bytes as a .pad file, bound twice (the second binding
// must leave the swapped file as it is), played to its end or 65536 frames, rewound and played
// again; the two plays must give the same frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Player/PadRecordPlayer.h"

namespace {

std::vector<TPadRecordFrame> play(TPadRecordPlayer& player) {
  std::vector<TPadRecordFrame> frames;
  player.mState = TPadRecordPlayer::kPlaying;
  TPadRecordFrame f;
  while (frames.size() < 65536 && player.nextFrame(&f) == 1) frames.push_back(f);
  return frames;
}

bool same(const std::vector<TPadRecordFrame>& a, const std::vector<TPadRecordFrame>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].mStream0 != b[i].mStream0 || a[i].mStream1 != b[i].mStream1 || a[i].mHeld != b[i].mHeld ||
        a[i].mPressed != b[i].mPressed || a[i].mStream3 != b[i].mStream3 || a[i].mStream4 != b[i].mStream4)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> file(data, data + size);
  const auto length = static_cast<std::uint32_t>(size);
  TPadRecordPlayer player;
  const bool bound = player.init(file.data(), length, "fuzz.pad");
  if (!bound && !std::equal(file.begin(), file.end(), data)) std::abort();  // a refused file stays as it was
  const std::vector<std::uint8_t> swapped = file;
  TPadRecordPlayer again;
  if (again.init(file.data(), length, "fuzz.pad") != bound) std::abort();
  if (file != swapped) std::abort();  // swapped once
  const std::vector<TPadRecordFrame> first = play(again);
  if (first.size() > again.mFrameCount) std::abort();
  again.rewind();
  if (!same(play(again), first)) std::abort();
  return 0;
}
