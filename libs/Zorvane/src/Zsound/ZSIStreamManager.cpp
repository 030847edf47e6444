// The stream player's frame callback, reader and voice set-up, and the game-side stream steps.
#include "Zsound/ZSIStreamManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "port/console/dvd/dvd.h"

namespace {

// Plays one stereo stream through a relay between two sides that meet in the shared Player record.
// Game-side steps walk a sound handle up through numbered states, fold its volume, pitch and pan
// slots into single values, and leave requests in the record. The frame callback takes those
// requests, opens the file and repeats a cycle: start a read into one buffer, wait for its
// completion, decode it into the two rings, start the next read. Two voices play the rings once
// enough is decoded, and their position holds decoding back when the rings are full. The initial
// buffer block must exist first, since without it the callback removes itself.
enum : std::uint8_t { kReaderIdle = 0, kReaderReading = 1, kReaderDone = 2, kReaderFinished = 3, kReaderHeld = 4 };
enum : std::uint8_t { kStatusOpening = 0, kStatusPlaying = 1, kStatusEnded = 2 };

int DefaultOpen(const char* path, DVDFileRecord* file) { return DVDOpen(path, file); }
std::int32_t StreamDefaultRead(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset) {
  return DVDReadBlocking(file, buffer, length, offset);
}
int DefaultStart(DVDFileRecord* file, void* buffer, std::int32_t length, std::uint32_t offset, DVDCallback done) {
  return DVDStartRead(file, buffer, length, offset, done);
}
int DefaultClose(DVDFileRecord* file) { return DVDReleaseFile(file); }
const ZSIStreamIo kStreamDiscIo{DefaultOpen, StreamDefaultRead, DefaultStart, DefaultClose, DVDHasPendingReads};

struct Player {
  const ZSIStreamIo* io = &kStreamDiscIo;
  std::uint8_t* block = nullptr;
  bool noBuffers = false;
  std::uint8_t* readBuffer = nullptr;
  ZSIStreamRings rings{};
  // Requests of the game side.
  std::uint8_t openRequest = 0;
  char path[kStreamPathMax + 1] = {};
  std::uint32_t noLoop = 0;
  const std::uint8_t* headerPointer = nullptr;
  std::uint8_t startHold = 0;
  std::uint8_t pauseMask = 0;
  std::uint8_t stopRequest = 0;
  std::uint8_t stopPending = 0;
  float newVolume = 1.0f, newPitch = 1.0f, newPan = 0.5f;
  std::uint8_t volumeNew = 0, pitchNew = 0, panNew = 0;
  // The audio side.
  std::uint8_t status = kStatusEnded;
  float volume = 1.0f, pitch = 1.0f, pan = 0.5f;
  // The reader goes Idle, Reading, Done and back to Idle as a block is asked for, arrives and is
  // decoded. Held parks a ready stream behind the start hold, and Finished means that no more
  // reads follow.
  std::atomic<std::uint8_t> reader{kReaderFinished};
  // Kept apart from the reader state because a stop can set the reader to Finished while the disc
  // is still writing into the read buffer. Opening the next stream waits for this byte, not for
  // the reader.
  std::atomic<std::uint8_t> inFlight{0};
  DVDFileRecord file{};
  bool fileOpen = false;
  std::uint32_t readOffset = 0;
  std::uint32_t bytesLeft = 0;
  std::uint32_t readSize = 0;
  // Zero until the voices are started, then 1 and one more for each call that finds them still
  // playing. Several steps of the callback use zero against nonzero to tell a stream being filled
  // from one being heard.
  std::uint32_t counter = 0;
  ZSIStreamHeader header{};
  DspVoiceHandle* voices[2] = {};
  int lastPending = 0;
  bool discPaused = false;
  std::uint32_t outputMode = 1;
  int owner = 0;
};

// Static storage, never destroyed: the audio thread's callback and the disc completion use it
// until the process ends.
Player& P() {
  alignas(Player) static unsigned char storage[sizeof(Player)];
  static Player* player = ::new (storage) Player();
  return *player;
}

// A failed read (the file changed under the player) leaves the buffer as it was: decoding it would
// play an old block again, so the reader finishes and the stream plays what it has.
void ReadDone(std::int32_t result, DVDFileRecord*) {
  Player& p = P();
  p.inFlight.store(0, std::memory_order_release);
  // A short read counts as failed too: the result must equal the size asked for, because the
  // decoder is given readSize bytes of the buffer.
  const bool read = result >= 0 && static_cast<std::uint32_t>(result) == p.readSize;
  if (!read) std::printf("stream: a read of %s failed; it ends with what was read\n", p.path);
  std::uint8_t expected = kReaderReading;
  // Only a reader still in Reading is moved. If a stop has already set Finished, the exchange
  // finds another value and leaves it, so a late completion can't bring a stopped stream back to
  // decoding.
  p.reader.compare_exchange_strong(expected, read ? kReaderDone : kReaderFinished, std::memory_order_acq_rel);
}

void ReadNext(Player& p) {
  const std::uint32_t full = p.header.mFormat == kStreamFormatPcm16 ? kStreamPcmRead : kStreamAdpcmRead;
  // The last piece is rounded up to a multiple of 32 bytes: with 100 bytes left, (100 + 31) & ~31
  // asks for 128. Taking 128 from 100 would wrap the unsigned count, so the update of bytesLeft
  // below goes to 0 instead.
  p.readSize = p.bytesLeft < full ? (p.bytesLeft + 31u) & ~31u : full;
  // Both states are stored before the read is started, because the completion may run before
  // startRead returns. Stored afterwards, they would overwrite its result and the reader would
  // wait in Reading for a completion that had already come.
  p.reader.store(kReaderReading, std::memory_order_release);
  p.inFlight.store(1, std::memory_order_release);
  const std::uint32_t offset = p.readOffset;
  p.readOffset += p.readSize;
  p.bytesLeft = p.bytesLeft > p.readSize ? p.bytesLeft - p.readSize : 0;
  if (p.io->startRead(&p.file, p.readBuffer, static_cast<std::int32_t>(p.readSize), offset, ReadDone) == 0) {
    p.inFlight.store(0, std::memory_order_release);
    p.reader.store(kReaderFinished, std::memory_order_release);
  }
}

// Setting each pointer to null makes a second call harmless and is also what tells the callback
// that it has to take voices again.
void GiveVoicesBack(Player& p) {
  for (DspVoiceHandle*& v : p.voices) {
    if (v != nullptr) dspFreeVoice(v, &p.owner);
    v = nullptr;
  }
}

// Doesn't touch the voices or the reader, so callers deal with those themselves. The close depends
// on fileOpen, which lets a failed open come through here as well.
void End(Player& p) {
  p.status = kStatusEnded;
  streamResumeDiscLoading();
  if (p.fileOpen) {
    p.io->close(&p.file);
    p.fileOpen = false;
  }
}

// Called from the frame callback once no read is in flight, since it reuses the file record and
// the read buffer of the stream before. It leaves either the first read started or the status at
// ended, which the caller checks.
void Open(Player& p) {
  p.openRequest = 0;
  GiveVoicesBack(p);
  streamRingsReset(&p.rings);
  p.status = kStatusOpening;
  // The game side asks for a stop whenever it admits a new stream. Clearing that request here
  // keeps it from reaching the stream now being opened.
  p.stopRequest = p.stopPending = 0;
  p.startHold = 0;
  p.volume = p.pitch = 1.0f;
  p.pan = 0.5f;
  p.counter = 0;
  p.reader.store(kReaderIdle, std::memory_order_release);
  p.fileOpen = p.io->open(p.path, &p.file) != 0;
  std::uint8_t bytes[kStreamHeaderSize] = {};
  // The header is read from the file: the stream list's copy was converted with the list.
  if (!p.fileOpen || p.io->readBlocking(&p.file, bytes, kStreamHeaderSize, 0) != static_cast<std::int32_t>(kStreamHeaderSize) ||
      !readStreamHeader(bytes, kStreamHeaderSize, p.file.length, &p.header)) {
    std::printf("stream: %s cannot be played\n", p.path);
    p.reader.store(kReaderFinished, std::memory_order_release);
    End(p);
    return;
  }
  // The loop flag has to be dropped before the first read and the voice set-up, as both the
  // reader's end and the voice's sample count depend on it.
  if (p.noLoop != 0) p.header.mLoop = 0;
  p.readOffset = kStreamHeaderSize;
  p.bytesLeft = p.header.mDataSize;
  pauseDiscLoading();
  p.discPaused = true;
  ReadNext(p);
}

// Both voices are set up alike, each on its own ring. Positions carry 16 fraction bits, hence the
// shift of the ring length. A looping stream gets -1 as the number of samples to play, others
// their sample count, so the ring itself can go round in either case. The pitch set here is
// replaced by the caller in the same frame.
void SetUpVoice(Player& p, DspVoiceHandle* h, std::int16_t* ring) {
  DspVoiceBlock* v = h->mVoice;
  v->format = 33;
  v->source = reinterpret_cast<std::uintptr_t>(ring);
  v->end = kStreamRingSamples << 16;
  v->setRingStart(0);
  v->ringToPlay = p.header.mLoop != 0 ? -1 : static_cast<std::int32_t>(p.header.mSampleCount);
  v->loop = 0;
  for (std::uint32_t ch = 0; ch < 6; ++ch) {
    dspSetOutputBus(v, ch, ch + 1);
    dspSetOutput(v, ch, ch < 2 ? 0x7FFF : 0, 0);
  }
  dspSetPitch(v, 2048);
  dspStartVoice(v);
  v->ringToPlay = p.header.mLoop != 0 ? -1 : static_cast<std::int32_t>(p.header.mSampleCount);
}

std::int16_t Level(float value) { return static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f)); }

// Mode 0 sends both voices to both outputs at 23166, about 0.707 of 32767, and ignores pan. In
// other modes the left voice feeds output 0 and the right voice output 1, and pan lowers only the
// side it moves away from: below 0.5 the right one, otherwise the left. The factor 1.4142 turns a
// curve value of 0.7071 into about full scale. With fromPan false neither volume nor pan is
// applied.
void SetLevels(Player& p, bool fromPan) {
  DspVoiceBlock* left = p.voices[0]->mVoice;
  DspVoiceBlock* right = p.voices[1]->mVoice;
  if (p.outputMode == 0) {
    const std::int16_t both = fromPan ? Level(23166.0f * p.volume) : 23166;
    for (DspVoiceBlock* v : {left, right}) {
      dspSetOutput(v, 0, both, 0);
      dspSetOutput(v, 1, both, 0);
    }
    return;
  }
  float l = 32767.0f, r = 32767.0f;
  if (fromPan) {
    if (p.pan < 0.5f) r = curveSin(p.pan) * 1.4142f * 32767.0f;
    else l = curveSin(1.0f - p.pan) * 1.4142f * 32767.0f;
    l *= p.volume;
    r *= p.volume;
  }
  dspSetOutput(left, 0, Level(l), 0);
  dspSetOutput(left, 1, 0, 0);
  dspSetOutput(right, 0, 0, 0);
  dspSetOutput(right, 1, Level(r), 0);
}

// Pitch 4096 stands for 32000 samples a second, so a 48000 Hz stream gets 6144 and a 16000 Hz one
// 2048. The multiplication comes first to keep the fraction that an early division would drop.
std::uint32_t BasePitch(const Player& p) { return (std::uint32_t{p.header.mRate} * 4096u) / 32000u; }

}  // namespace

void setStreamIo(const ZSIStreamIo* io) { P().io = io != nullptr ? io : &kStreamDiscIo; }

void initStreamBuffers(bool noBuffers) {
  Player& p = P();
  p.noBuffers = noBuffers;
  if (noBuffers || p.block != nullptr) return;
  p.block = static_cast<std::uint8_t*>(audioAlloc(kStreamBufferBytes));
  if (p.block == nullptr) {
    std::printf("stream: the audio heap has no room for the %u bytes of stream buffers\n", kStreamBufferBytes);
    return;
  }
  std::uint8_t* at = p.block;
  // Hands out consecutive pieces of the block, each rounded up to 32 bytes so the next one starts
  // on the same step from the block's start. 20480 is 640 times 32 and stays as it is; 20481 would
  // take 20512.
  auto cut = [&at](std::uint32_t bytes) {
    std::uint8_t* piece = at;
    at += (bytes + 31u) & ~31u;
    return piece;
  };
  p.rings.mLeft = reinterpret_cast<std::int16_t*>(cut(kStreamRingSamples * 2));
  p.rings.mRight = reinterpret_cast<std::int16_t*>(cut(kStreamRingSamples * 2));
  p.rings.mDecodeLeft = reinterpret_cast<std::int16_t*>(cut(20480));
  p.rings.mDecodeRight = reinterpret_cast<std::int16_t*>(cut(20480));
  p.readBuffer = cut(20480);
  std::memset(p.block, 0, kStreamBufferBytes);
}

void ZSIAudioManager::initStreamBuffers(bool noBuffers) { ::initStreamBuffers(noBuffers); }

bool streamBuffersReady() { return P().block != nullptr; }
// Any set bit makes the frame callback return before it decodes, starts voices or reads. The
// callback also clears the whole mask when the count of pending disc reads drops to zero, so a bit
// set here can go before its owner clears it.
void setStreamPauseBits(std::uint8_t mask) { P().pauseMask = static_cast<std::uint8_t>(P().pauseMask | mask); }
void clearStreamPauseBits(std::uint8_t mask) { P().pauseMask = static_cast<std::uint8_t>(P().pauseMask & ~mask); }
// Two flags because they last differently: stopPending is consumed when the voices are released,
// so that happens once, while stopRequest stays set until the next open and keeps the reader from
// starting more reads.
void requestStreamStop() {
  P().stopRequest = 1;
  P().stopPending = 1;
}
void setStreamOutputMode(std::uint32_t mode) { P().outputMode = mode; }
std::uint32_t streamOutputMode() { return P().outputMode; }
std::uint8_t streamStatus() { return P().status; }
void setStreamStartHold(std::uint8_t hold) { P().startHold = hold; }
std::uint8_t streamStartHold() { return P().startHold; }
void setStreamNewVolume(float volume) {
  P().newVolume = volume;
  P().volumeNew = 1;
}
void setStreamNewPitch(float pitch) {
  P().newPitch = pitch;
  P().pitchNew = 1;
}
void setStreamNewPan(float pan) {
  P().newPan = pan;
  P().panNew = 1;
}

bool requestStreamOpen(const char* path, std::uint32_t noLoop, const std::uint8_t* header) {
  Player& p = P();
  if (p.openRequest != 0) return false;
  std::snprintf(p.path, sizeof p.path, "%s", path);
  p.noLoop = noLoop;
  p.headerPointer = header;
  // The status leaves ended at once, not when the callback gets round to the open. Otherwise
  // updateStream could read the old stream's ended status and release the new handle. The request
  // byte is set last, when path and loop word are complete.
  p.status = kStatusOpening;
  p.openRequest = 1;
  return true;
}

bool streamOpenPending() { return P().openRequest != 0; }

void streamResumeDiscLoading() {
  Player& p = P();
  if (!p.discPaused) return;
  p.discPaused = false;
  resumeDiscLoading();
}

std::int32_t streamFrameCallback(void*) {
  Player& p = P();
  if (p.block == nullptr) return -1;
  // 1.-2. Open; new values.
  if (p.openRequest != 0) {
    // The disc may still be filling the read buffer for the previous stream. Returning 0 keeps the
    // callback registered and the request standing, so the open is tried again at the next call.
    if (p.inFlight.load(std::memory_order_acquire) != 0) return 0;
    Open(p);
    if (p.status == kStatusEnded) return -1;
  }
  // The three new values are taken after the open because Open puts volume, pitch and pan back to
  // their defaults. Values sent along with an open request would be lost the other way round.
  if (p.volumeNew != 0) {
    p.volumeNew = 0;
    p.volume = p.newVolume;
  }
  if (p.pitchNew != 0) {
    p.pitchNew = 0;
    p.pitch = p.newPitch;
  }
  if (p.panNew != 0) {
    p.panNew = 0;
    p.pan = p.newPan;
  }
  // 3. Voices.
  if (p.voices[0] == nullptr) {
    p.voices[0] = dspAllocVoice(0, &p.owner);
    // The stream needs both voices or none. The second is asked for only if the first was given,
    // so a null second voice covers both failures, and a first voice without a partner is handed
    // back.
    p.voices[1] = p.voices[0] != nullptr ? dspAllocVoice(0, &p.owner) : nullptr;
    if (p.voices[1] == nullptr) {
      GiveVoicesBack(p);
      End(p);
      return -1;
    }
    p.voices[0]->mPriority = p.voices[1]->mPriority = 127;
  }
  // 4. The end of other reads unpauses the voices.
  const int pending = p.io->pendingReads();
  if (pending == 0 && p.lastPending != 0) {
    dspPauseHandle(p.voices[0], 0);
    dspPauseHandle(p.voices[1], 0);
    p.pauseMask = 0;
  }
  p.lastPending = pending;
  // 5. Paused.
  if (p.pauseMask != 0) return 0;
  bool setUp = false;
  bool toStop = false;
  // 6. Playing.
  if (p.counter != 0) {
    if (p.voices[0]->mVoice->ended != 0) {
      if (p.reader.load(std::memory_order_acquire) == kReaderDone) return 0;
      GiveVoicesBack(p);
      End(p);
      return -1;
    }
    ++p.counter;
    // The left voice stands for both. The part above the fraction is the number of samples left in
    // the ring: a full ring left gives block 0, one block less gives block 1. The minimum keeps a
    // larger value from wrapping the subtraction.
    const std::uint32_t left = p.voices[0]->mVoice->ringLeft >> 16;
    const std::uint32_t playing = (kStreamRingSamples - std::min(left, kStreamRingSamples)) / kStreamBlockSamples;
    // The voice is playing the block just after the fill block, so the ring has no room. Decoding
    // is put off for this call while stop, levels and reader still run. A block that has arrived
    // stays in the read buffer, as the reader remains Done and starts nothing over it.
    if (playing == (p.rings.mFillBlock + 1) % kStreamRingBlocks) toStop = true;
  }
  if (!toStop) {
    // 7. Decode.
    const std::uint8_t reader = p.reader.load(std::memory_order_acquire);
    bool startCheck = reader == kReaderHeld;
    if (reader == kReaderDone) {
      // Decoding must come before the reader goes Idle. Idle allows the reader step at the end of
      // this same call to start a read that overwrites both the buffer and readSize.
      streamDecodeBlock(&p.rings, p.readBuffer, p.readSize, p.header);
      p.reader.store(kReaderIdle, std::memory_order_release);
      startCheck = true;
    }
    // A stream shorter than the ten blocks starts once its reader has finished.
    if (reader == kReaderFinished && p.counter == 0 && p.rings.mDecoded != 0) startCheck = true;
    // 8. Start.
    if (startCheck && p.counter == 0 &&
        (p.rings.mFillBlock == 10 || (p.reader.load() == kReaderFinished && p.rings.mDecoded != 0) ||
         (p.bytesLeft == 0 && p.header.mLoop == 0 && p.reader.load() == kReaderIdle))) {
      // The stream is ready but the game side holds it back. Held keeps the reader step from
      // asking for more, and makes later calls come back to the start check although no new block
      // has arrived.
      if (p.startHold != 0) {
        p.startHold = 2;
        if (p.reader.load() != kReaderFinished) p.reader.store(kReaderHeld, std::memory_order_release);
        return 0;
      }
      p.counter = 1;
      p.startHold = 2;
      p.status = kStatusPlaying;
      SetUpVoice(p, p.voices[0], p.rings.mLeft);
      SetUpVoice(p, p.voices[1], p.rings.mRight);
      SetLevels(p, false);
      const std::uint32_t pitch = BasePitch(p);
      dspSetPitch(p.voices[0]->mVoice, pitch);
      dspSetPitch(p.voices[1]->mVoice, pitch);
      if (p.reader.load() != kReaderFinished) p.reader.store(kReaderIdle, std::memory_order_release);
      setUp = true;
    }
  }
  // 9. Stop.
  if (p.stopRequest != 0 && (p.stopPending & 1) != 0) {
    p.stopPending = 0;
    dspReleaseVoice(p.voices[0]);
    dspReleaseVoice(p.voices[1]);
    // Finished blocks further reads and also makes the completion of a read still under way leave
    // the state alone.
    p.reader.store(kReaderFinished, std::memory_order_release);
  }
  // 10. Levels and pitch.
  if (!setUp && p.counter != 0) {
    SetLevels(p, true);
    const auto pitch = static_cast<std::uint32_t>(static_cast<float>(BasePitch(p)) * p.pitch);
    dspSetPitch(p.voices[0]->mVoice, pitch);
    dspSetPitch(p.voices[1]->mVoice, pitch);
  }
  // 11. Reader.
  if (p.reader.load(std::memory_order_acquire) == kReaderIdle) {
    if (p.bytesLeft != 0) {
      if (p.stopRequest != 0) p.reader.store(kReaderFinished, std::memory_order_release);
      else ReadNext(p);
    } else if (p.header.mLoop != 0) {
      // The division comes first so that the result is the start of a whole group: a loop start
      // two and a half groups in goes back to the start of the third group, two groups of bytes
      // into the data. The reader stays Idle, so the read from there starts at the next call, once
      // bytesLeft is nonzero again.
      const std::uint32_t skipped = p.header.mLoopStart / kStreamGroupSamples * kStreamGroupBytes;
      p.rings.mLoopRestart = 1;
      p.readOffset = kStreamHeaderSize + skipped;
      p.bytesLeft = p.header.mDataSize - skipped;
    } else {
      p.reader.store(kReaderFinished, std::memory_order_release);
    }
  }
  return 0;
}

ZSIStreamView streamView() {
  Player& p = P();
  return {p.reader.load(),  p.rings.mFillBlock,  p.rings.mFillPosition, p.counter, p.readOffset,
          p.bytesLeft,      p.readSize,          p.rings.mLoopRestart,  {p.voices[0], p.voices[1]},
          p.rings.mLeft,    p.rings.mRight,      p.header};
}

void streamPlayerReset() {
  Player& p = P();
  GiveVoicesBack(p);
  if (p.fileOpen) p.io->close(&p.file);
  p.fileOpen = false;
  p.openRequest = 0;
  p.status = kStatusEnded;
  p.pauseMask = p.stopRequest = p.stopPending = 0;
  p.volumeNew = p.pitchNew = p.panNew = 0;
  p.reader.store(kReaderFinished);
  p.inFlight.store(0);
  p.counter = 0;
  p.lastPending = 0;
  streamResumeDiscLoading();
  if (p.block != nullptr) streamRingsReset(&p.rings);
}

// ---- the game side ----

void ZSIAudioManager::beginStream(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id,
                                  std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info) {
  ZSIManagerState& s = *mState;
  if (out != nullptr && *out != nullptr) {
    ZSISoundHandle* old = *out;
    // The old sound is left running here only when the ids are equal and bits 10 and 11 of the id
    // are not 2; an id of 0x800 has 2 there. Otherwise an old sound of the same kind with higher
    // priority wins and the request is dropped, while equal priority lets the new one in.
    if (!(old->mId == id && ((id >> 10) & 3) != 2)) {
      if (soundKind(old->mId) == soundKind(id) && old->getPriority() > info->mPriority) return;
      stopSound(old, 0);
    }
  }
  ZSISoundHandle* h = s.mStreamHandles.take();
  // A stream needs a handle and a parameter block. If the block pool is empty the handle goes
  // back, so neither pool loses an entry, and the caller's pointer is set to null.
  ZSIStreamParams* block = h != nullptr ? s.mStreamBlocks.take() : nullptr;
  if (block == nullptr) {
    if (h != nullptr) s.mStreamHandles.give(h);
    if (out != nullptr) *out = nullptr;
    return;
  }
  block->reset();
  h->mParams = block;
  h->mState = 1;
  s.mStream.mPrepareHold = 0;
  beginHandle(h, out, emitter, id, fadeIn, listener, info);
}

void ZSIAudioManager::releaseStream(ZSISoundHandle* h) {
  ZSIManagerState& s = *mState;
  // Only the stream that holds the player asks it to stop. A handle still waiting in state 1 can
  // be released without silencing what is playing.
  if (s.mStream.mHandle == h) {
    requestStreamStop();
    s.mStream.mHandle = nullptr;
  }
  h->mState = 0;
  h->clearOwnerRef();
  if (auto* block = static_cast<ZSIStreamParams*>(h->mParams)) s.mStreamBlocks.give(block);
  h->mParams = nullptr;
  s.mStreamHandles.give(h);
  streamResumeDiscLoading();
}

void ZSIAudioManager::updateStreams() {
  if (mState == nullptr) return;
  // The steps run from the latest state to the earliest, so a handle advances one state a call:
  // admitted to 2 in the first, opened to 3 in the second, playing at 4 in the third at the
  // soonest. The opposite order would push it through several at once.
  updateStream();
  startStreamPlayback();
  openPendingStream();
  admitStream();
}

void ZSIAudioManager::admitStream() {
  ZSIStreamControl& control = mState->mStream;
  for (ZSISoundHandle* h = mState->mStreamHandles.mUsed; h != nullptr;) {
    ZSISoundHandle* next = h->mNext;
    if (h->mState != 1) {
      h = next;
      continue;
    }
    // A current stream whose timer hasn't run down can't be replaced yet. The newcomer stays in
    // state 1 and is looked at again on the next update.
    if (control.mHandle != nullptr && control.mHandle->mUpdateTimer != 0) {
      h = next;
      continue;
    }
    requestStreamStop();
    // The stream it replaces would otherwise stay in the used list with no one to release it.
    if (control.mHandle != nullptr && control.mHandle != h) releaseStream(control.mHandle);
    h->mState = 2;
    static_cast<ZSIStreamParams*>(h->mParams)->mControl = &control;
    // Clears the flags and the last values sent for the previous stream, so the new one is
    // compared against defaults. The handle is filled in after this, as the assignment wipes it
    // too.
    control = {};
    control.mHandle = h;
    h = next;
  }
}

void ZSIAudioManager::openPendingStream() {
  ZSIStreamControl& control = mState->mStream;
  ZSISoundHandle* h = control.mHandle;
  if (h == nullptr || h->mState != 2) return;
  const ZSITable& list = mTables.mStreamList;
  // The low ten bits of the id pick the entry, so 0x0C05 gives 5. The name field must hold a
  // terminator within its 16 bytes, because the path is built from it as a plain string.
  const std::uint32_t index = h->mId & 0x3FF;
  const std::uint8_t* entry =
      list.mData != nullptr && index < list.mSize / kStreamListEntrySize ? list.mData + index * kStreamListEntrySize : nullptr;
  if (entry == nullptr || std::memchr(entry + 16, 0, 16) == nullptr) {
    std::printf("ZSI: stream %08x has no entry in the stream list (%u entries)\n", h->mId,
                list.mSize / kStreamListEntrySize);
    releaseStream(h);
    return;
  }
  char path[kStreamPathMax + 1];
  std::snprintf(path, sizeof path, "%s%s", mStreamPath != nullptr ? mStreamPath : "", reinterpret_cast<const char*>(entry + 16));
  applySoundInfo(h);
  // updateStream ignores handles below state 3, so the state is raised first. That call then
  // passes the sound's starting values on before the open is requested.
  h->mState = 3;
  updateStream();
  if (!streamOpenPending()) {
    // The block's volume mask is the player's no-loop word.
    if (requestStreamOpen(path, static_cast<ZSIStreamParams*>(h->mParams)->mMasks[0], entry + 32)) {
      kernelAddFirstCallback(streamFrameCallback, nullptr);
    }
  }
  setStreamStartHold(1);
}

void ZSIAudioManager::startStreamPlayback() {
  ZSISoundHandle* h = mState->mStream.mHandle;
  if (h == nullptr || h->mState != 3 || mState->mStream.mPrepareHold != 0) return;
  h->mState = 4;
  // Slot 6 is dropped to 0 at once and then sent to full over the fade length. The stop fade in
  // updateStream uses the same slot, so fading in and out share one factor.
  if (h->mFadeFrames > 1) {
    h->setStreamVolume(6, 0.0f, 0);
    h->setStreamVolume(6, 1.0f, h->mFadeFrames);
  }
  setStreamStartHold(0);
}

void ZSIAudioManager::updateStream() {
  ZSIStreamControl& control = mState->mStream;
  ZSISoundHandle* h = control.mHandle;
  if (h == nullptr) return;
  if (h->mState > 3) {
    if (streamStatus() == 2) {
      releaseStream(h);
      return;
    }
    if (h->mUpdateTimer != 0) --h->mUpdateTimer;
    // The flag is cleared as soon as the fade is begun, or each update would start it again. State
    // 5 then waits for slot 6 to reach 0, or for no fade at all, and for the timer to run out
    // before the handle is released.
    if ((control.mFlags & kChangeStop) != 0) {
      h->setStreamVolume(6, 0.0f, h->mFadeFrames);
      h->mState = 5;
      control.mFlags &= ~kChangeStop;
    }
    if (h->mState == 5 && (h->getStreamVolume(6) == 0.0f || h->mFadeFrames == 0) && h->mUpdateTimer == 0) {
      releaseStream(h);
      return;
    }
  }
  if (h->mState < 3) return;
  ZSIStreamParams* p = h->stream();
  struct Group {
    std::uint32_t group;
    std::uint32_t bit;
    float* last;
    void (*send)(float);
  };
  const Group groups[] = {{kStVolume, kChangeVolume, &control.mVolume, setStreamNewVolume},
                          {kStPitch, kChangePitch, &control.mPitch, setStreamNewPitch},
                          {kStPan, kChangePan, &control.mPan, setStreamNewPan}};
  // Volume and pitch slots are multiplied from 1.0, pan slots add their distance from 0.5. Volumes
  // of 0.5 and 0.8 with the rest at 1 give 0.4; pans of 0.7 and 0.6 with the rest at 0.5 give 0.8.
  // Slots are stepped before they are combined, so the last value of a move is sent before its
  // change flag drops.
  for (const Group& g : groups) {
    if ((control.mFlags & g.bit) == 0) continue;
    for (std::uint32_t k = 0; k < kStreamSlotsUsed; ++k) {
      if ((p->mMasks[g.group] & (1u << k)) != 0 && p->mGroups[g.group][k].stepSeq()) p->mMasks[g.group] &= ~(1u << k);
    }
    float v = g.group == kStPan ? 0.5f : 1.0f;
    for (std::uint32_t k = 0; k < kStreamSlotsUsed; ++k) {
      const float s = p->mGroups[g.group][k].mCurrent;
      v = g.group == kStPan ? v + (s - 0.5f) : v * s;
    }
    if (g.group == kStPan) v = std::clamp(v, 0.0f, 1.0f);
    if (v != *g.last) {
      *g.last = v;
      g.send(v);
    }
    if (p->mMasks[g.group] == 0) control.mFlags &= ~g.bit;
  }
  ++h->mAge;
}
