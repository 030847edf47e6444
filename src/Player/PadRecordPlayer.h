// The player of recorded pads: a .pad file (five run-length streams) fed one frame per game frame
// into a player copy's input record. The caller loads the file and owns it; the player swaps it in
// place on the first binding and keeps pointers into it. Game thread only.
#pragma once

#include <cstdint>

// One recorded frame: stream 0 (a word), stream 1 (a half word), the button word of stream 2 as
// held and as newly pressed, streams 3 and 4 (a byte each). What the copy makes of the stick and
// analog values is the copy's.
struct TPadRecordFrame {
  std::uint32_t mStream0 = 0;
  std::uint16_t mStream1 = 0;
  std::uint16_t mHeld = 0;
  std::uint16_t mPressed = 0;
  std::uint8_t mStream3 = 0;
  std::uint8_t mStream4 = 0;
};

class TPadRecordPlayer {
public:
  static constexpr std::uint32_t kStreams = 5;
  // The header's size, and what the word at 20 (stream 0's run table) reads once swapped.
  static constexpr std::uint32_t kHeaderSize = 64;
  // Bytes of one value of each stream's value table.
  static constexpr std::uint8_t kValueWidth[kStreams] = {4, 2, 2, 1, 1};

  enum : std::uint16_t { kStopped = 0, kPlaying = 1 };

  struct Stream {
    const std::uint8_t* mRunStart = nullptr;
    const std::uint8_t* mValueStart = nullptr;
    const std::uint8_t* mRun = nullptr;
    const std::uint8_t* mValue = nullptr;
    std::uint32_t mUsed = 0;
    // Runs that lie inside the file and its run table: the cursor never passes them.
    std::uint32_t mRunCount = 0;
  };

  // Binds `file` (`length` bytes, named `fileName` in refusals): swaps it when the word at 20 does
  // not read 64, then sets every stream to its tables and stops the player. A file whose header,
  // tables or runs do not fit is refused with a report line and left as it was (false; the player
  // stays unbound and plays nothing).
  bool init(std::uint8_t* file, std::uint32_t length, const char* fileName);
  // Back to the first frame, stopped; the caller sets mState to kPlaying to start.
  void rewind();
  // The next frame into `out`: 1 when one was produced. Stopped: 0. At the frame count, or when a
  // stream has no run left, the player stops and gives 0. `out` is written only for a 1.
  std::int32_t nextFrame(TPadRecordFrame* out);

  std::uint16_t mCleared = 0;
  std::uint16_t mState = kStopped;
  std::uint16_t mPrevHeld = 0;
  std::uint32_t mFrame = 0;
  std::uint32_t mFrameCount = 0;
  Stream mStreams[kStreams];
};
