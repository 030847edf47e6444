// The movie player: open, work memory, the decode thread, the retrace step, the audio mix and the
// draw hand-off.
#include "port/console/thp/thp.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/malloc_scope.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/thp/thp_decode.h"
#include "port/console/thp/thp_host.h"
#include "port/console/thp/thp_local.h"
#include "platform/thread.h"
#include "port/disc/endian.h"

namespace port::thp {

std::int32_t parse_speed(const char* text) {
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text has to be a number: "3x" leaves `end` on the x and gives 1, as does a string
  // with no digits.
  if (end == text || *end != '\0' || value < 2) return 1;
  // `long` can be wider than 32 bits, so a larger value is capped here instead of being cut by the
  // cast.
  return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(value);
}

std::int32_t speed() {
  static const std::int32_t value = parse_speed(std::getenv("KVR_PORT_THP_SPEED"));
  return value;
}

std::int64_t frame_index(float frameRate, std::int64_t retraces, std::int64_t divisor) {
  // The rate becomes whole hundredths first, so the rest is integer arithmetic and gathers no
  // rounding error over a long movie. At 29.97 fps and divisor 5994, 2997 * n / 5994 gives 0, 1,
  // 1, 2 for n = 1..4: a new frame at every second retrace.
  const auto hundredths = static_cast<std::int64_t>(frameRate * 100.0f);
  return hundredths * retraces / divisor;
}

std::int32_t gain(std::int32_t volume) {
  // The result is a 15-bit fixed-point factor: volume 127 gives 32768 (unchanged level), 64 gives
  // 8321 (about a quarter), 0 gives silence.
  return static_cast<std::int32_t>(32768ll * volume * volume / 16129);
}

void VolumeRamp::set(std::int32_t volume, std::int32_t rampMs) {
  const float v = static_cast<float>(volume < 0 ? 0 : volume > 127 ? 127 : volume);
  target = v;
  if (rampMs <= 0) {
    current = v;
    remaining = 0;
    step = 0.0f;
    return;
  }
  // 32 pairs per millisecond, so 100 ms is 3200 pairs; the cap keeps the product at 1,920,000 or
  // less.
  remaining = (rampMs > 60000 ? 60000 : rampMs) * 32;
  // The step starts from the level reached so far, so a ramp set in the middle of another one
  // carries on without a jump. From 127 to 0 over 3200 pairs it is about -0.04 per pair.
  step = (v - current) / static_cast<float>(remaining);
}

std::int32_t VolumeRamp::next_gain() {
  if (remaining > 0) {
    --remaining;
    current += step;
  } else {
    // Once the ramp has run out the level is set to the exact target, which drops the rounding
    // error the added steps have gathered.
    current = target;
  }
  // The level is cut to a whole volume before the square law, so the gain moves in at most 128
  // levels. The clamp covers a sum that rounding has carried slightly outside 0..127.
  const float t = std::trunc(current);
  const std::int32_t v = t < 0.0f ? 0 : t > 127.0f ? 127 : static_cast<std::int32_t>(t);
  return gain(v);
}

namespace {

// Atomic because the decode thread adds to it while another thread may read the count.
std::atomic<std::uint32_t> gDecodeErrors{0};

}  // namespace

std::uint32_t decode_error_count() { return gDecodeErrors.load(); }

namespace {

// Stands in while no host is installed. Its null return leaves the retrace step with nothing to
// chain to, and since it stores no callback, neither the step nor the mix is run through it.
class InertHost final : public MovieHost {
 public:
  RetraceCallback install_post_retrace_callback(RetraceCallback) override { return nullptr; }
  std::uint32_t tv_format() override { return 0; }
  void squeeze_2d_span(float*, float*) override {}
  void set_external_mix_callback(MixCallback, std::int32_t) override {}
  void draw_frame(const GXRenderModeRecord*, const FramePlanes&, const FrameQuad&) override {}
  void wait_draw_complete() override {}
};

std::atomic<MovieHost*> gHost{nullptr};

MovieHost& host() {
  // The acquire load pairs with the exchange in set_movie_host, so a thread that sees the new
  // pointer also sees the host fully built.
  if (MovieHost* h = gHost.load(std::memory_order_acquire)) return *h;
  // Never destroyed: the retrace step may run on the timer thread while the process ends.
  static InertHost* const inert = platform::host_new<InertHost>();
  return *inert;
}

}  // namespace

MovieHost* set_movie_host(MovieHost* host) { return gHost.exchange(host, std::memory_order_acq_rel); }

}  // namespace port::thp

namespace {

namespace thp = port::thp;

// The most stereo pairs one mix call produces; it also sizes the two mix buffers.
constexpr std::uint32_t kMixPairs = 2048;
constexpr int kSets = 3;

// The planes of one decoded picture. The pointers lead into the memory given to
// THPMovieAttachBuffer and are not owned. `frame` counts from the frame the movie was prepared at,
// not from the file's first, and keeps growing when the movie loops.
struct TextureSet {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  std::int32_t frame;
};

// One decoded audio frame of interleaved stereo. `samples` stays at the start of the buffer, while
// `cursor` advances and `validPairs` shrinks as the mix uses it up, so a frame can be spread over
// several mix calls.
struct AudioBuffer {
  std::int16_t* samples;
  std::int16_t* cursor;
  std::uint32_t validPairs;
};

// A ring of at most three entries; a push onto a full ring is dropped (three objects and rings of
// three make every push fit in use).
template <typename T>
struct Ring {
  T* entries[kSets];
  std::uint32_t head;
  std::uint32_t count;
  void push(T* t) {
    // Null is accepted because the retrace step pushes the previously displayed set, and there is
    // none before the first frame.
    if (t == nullptr || count >= kSets) return;
    // The write position wraps: with head 2 and count 1 the new entry goes to slot 0.
    entries[(head + count) % kSets] = t;
    ++count;
  }
  T* pop() {
    if (count == 0) return nullptr;
    T* t = entries[head];
    head = (head + 1) % kSets;
    --count;
    return t;
  }
  void clear() { head = count = 0; }
};

// The process-wide player record. Lock rules:
//  - `open`, `state`, `audioState` and `error` are atomic: the retrace step and the mix callback read
//    them on other threads;
//  - the fields marked "mutex" are guarded by gMutex (the retrace step on the timer thread, the mix
//    callback on the audio path and the decode thread share them);
//  - the rest is written by the game thread only while no decode thread runs and no retrace step is
//    installed, and only read by those afterwards (thread start and the mutex order the accesses).
struct Player {
  DVDFileRecord file;
  std::string path;
  THPMovieInfo info;
  bool onMemory;
  bool loop;
  // Set once the buffers have been laid out; THPMoviePrepare refuses to run without it.
  bool attached;
  std::int32_t initialFrame;
  std::uint32_t initialOffset;
  std::uint32_t initialSize;
  std::int32_t audioTrack;
  std::uint8_t* movieBuffer;
  std::uint8_t* readBuffer;
  TextureSet sets[kSets];
  AudioBuffer audio[kSets];
  thp::RetraceCallback replaced;  // only the game thread writes; read by the step under the mutex

  std::atomic<bool> open;
  std::atomic<std::uint8_t> state;
  std::atomic<std::uint8_t> audioState;
  std::atomic<std::uint32_t> error;

  // mutex
  bool audioSync;
  // Retraces since play began. It starts at -1, so the first step after THPMoviePlay sees 0.
  std::int64_t retraceCounter;
  std::int64_t previousIndex;
  // With audio this runs against audioFramesStarted to keep the picture in step with the sound;
  // without audio the two are kept equal.
  std::uint32_t framesTaken;
  std::uint32_t audioFramesStarted;
  // The set on screen is held here and is in none of the rings.
  TextureSet* displayed;
  AudioBuffer* playing;
  thp::VolumeRamp volume;
  // A texture set travels from freeSets to the decode thread, then through decodedSets,
  // `displayed` and shownSets, and back to freeSets once the GPU is done with it. Audio buffers go
  // from freeAudio through decodedAudio and `playing` back to freeAudio.
  Ring<TextureSet> freeSets;
  Ring<TextureSet> decodedSets;
  Ring<TextureSet> shownSets;
  Ring<AudioBuffer> freeAudio;
  Ring<AudioBuffer> decodedAudio;
  bool stopRequest;
  // Set when the first frame is ready or a read has failed. THPMoviePrepare waits for it and then
  // tells the two cases apart by `success`.
  bool primed;
  bool success;
  // What the decode thread waits for: nothing (busy), a free texture set, a free audio buffer, or
  // the stop request at the movie's end or after a failed read.
  enum class Decode : std::uint8_t { Busy, WantsSet, WantsAudio, Finished } decode;
  // Two buffers used in turn: the one returned by the last mix call stays untouched while the next
  // is being filled.
  std::int16_t mix[2][2 * kMixPairs];
  std::uint32_t mixHalf;
};

// Never destroyed: the retrace step, the mix callback and a decode thread waiting for a free
// buffer may all still run while the process ends (a window closed during a movie exits from the
// game thread without stopping the movie).
std::mutex& gMutex = *new std::mutex;
// A single condition variable serves the decode thread, THPMoviePrepare and wait_for_decoded,
// which wait for different things. Hence notify_all: waking one thread could pick a waiter whose
// condition does not hold.
std::condition_variable& gWake = *new std::condition_variable;
Player* const gPlayer = new Player();
// The decode thread and its running flag belong to the game thread (start, stop, join).
platform::HostThread* const gThread = new platform::HostThread();
bool gRunning = false;
bool gInitialised = false;

// A record as THPMovieSetup leaves it.
void clear_player(Player& p) {
  // The caller stops the decode thread first, since that thread reads the movie info in this
  // record without taking the mutex.
  const std::lock_guard lock(gMutex);
  p.file = DVDFileRecord{};
  p.path.clear();
  p.info = THPMovieInfo{};
  p.onMemory = p.loop = p.attached = false;
  p.initialFrame = 0;
  p.initialOffset = p.initialSize = 0;
  p.audioTrack = 0;
  p.movieBuffer = p.readBuffer = nullptr;
  std::memset(p.sets, 0, sizeof(p.sets));
  std::memset(p.audio, 0, sizeof(p.audio));
  p.replaced = nullptr;
  p.open = false;
  p.state = kTHPStateStopped;
  p.audioState = kTHPStateStopped;
  p.error = 0;
  p.audioSync = false;
  p.retraceCounter = -1;
  p.previousIndex = 0;
  p.framesTaken = p.audioFramesStarted = 0;
  p.displayed = nullptr;
  p.playing = nullptr;
  p.volume = thp::VolumeRamp{};
  p.freeSets.clear();
  p.decodedSets.clear();
  p.shownSets.clear();
  p.freeAudio.clear();
  p.decodedAudio.clear();
  p.stopRequest = p.primed = p.success = false;
  p.decode = Player::Decode::Busy;
  std::memset(p.mix, 0, sizeof(p.mix));
  p.mixHalf = 0;
}

void stop_decode_thread() {
  if (!gRunning) return;
  {
    // The flag is set under the mutex, so a decode thread between testing its condition and going
    // to sleep cannot miss it. The mutex is released before the join because the thread needs it
    // to see the request.
    const std::lock_guard lock(gMutex);
    gPlayer->stopRequest = true;
  }
  gWake.notify_all();
  gThread->join();
  gRunning = false;
}

void note_decode_error(std::uint32_t code, const char* detail) {
  // fetch_add returns the count before the addition, so n is 1 for the first error and printing
  // ends after the fifth.
  const std::uint32_t n = thp::gDecodeErrors.fetch_add(1) + 1;
  if (n > 5) return;
  if (detail != nullptr) {
    std::fprintf(stderr, "[port] THP video decode error %u (%s)\n", code, detail);
  } else {
    std::fprintf(stderr, "[port] THP video decode error %u\n", code);
  }
}

// The decode thread's view of one movie; copied at its start.
struct DecodeJob {
  // Reads go through this copy of the file record, while `info` still points into the player
  // record. That works because closing or setting up a movie joins the thread before the info is
  // replaced.
  DVDFileRecord file;
  const THPMovieInfo* info;
  bool onMemory;
  bool loop;
  bool audioSync;
  std::int32_t initialFrame;
  std::uint32_t position;
  std::uint32_t size;
  std::int32_t audioTrack;
  std::uint8_t* movieBuffer;
  std::uint8_t* readBuffer;
};

// The frame of `size` bytes at file offset `position`, read or found in the movie buffer; null
// (nothing read) when it lies outside the file or the read fails.
const std::uint8_t* fetch(DecodeJob& job, std::uint32_t position, std::uint32_t size, std::uint8_t* into) {
  const THPHeader& h = job.info->header;
  if (job.onMemory) {
    // A position before the first frame wraps to a huge value here; the first test of the next
    // line rejects it. Comparing `size` with what is left, rather than adding it to `relative`,
    // avoids an overflow. The result points straight into the movie buffer and `into` is not used.
    const std::uint64_t relative = std::uint64_t(position) - h.firstFrameOffset;
    if (position < h.firstFrameOffset || relative > h.frameDataSize || size > h.frameDataSize - relative) return nullptr;
    return job.movieBuffer + relative;
  }
  // The sum is taken in 64 bits, so a position and size near the 32-bit limit cannot wrap around
  // and pass.
  if (std::uint64_t(position) + size > job.file.length) return nullptr;
  // A short read counts as a failure.
  if (DVDReadBlocking(&job.file, into, static_cast<std::int32_t>(size), position) != static_cast<std::int32_t>(size)) {
    return nullptr;
  }
  return into;
}

// Waits for a free audio buffer; null on a stop request.
AudioBuffer* take_free_audio(Player& p) {
  std::unique_lock lock(gMutex);
  // The state is published before waiting so that wait_for_decoded can tell that the thread is
  // stuck for want of an audio buffer. wait() releases the mutex while it sleeps, which lets the
  // mix callback return one.
  p.decode = Player::Decode::WantsAudio;
  gWake.notify_all();
  gWake.wait(lock, [&] { return p.stopRequest || p.freeAudio.count > 0; });
  p.decode = Player::Decode::Busy;
  return p.stopRequest ? nullptr : p.freeAudio.pop();
}

void decode_frame_components(Player& p, DecodeJob& job, const std::uint8_t* frame, std::uint32_t size,
                             TextureSet& set, bool& stop) {
  const THPMovieInfo& info = *job.info;
  THPFrameParts parts{};
  std::string error;
  const bool split = THPSplitFrame(frame, size, info, parts, error);
  if (!split) note_decode_error(kTHPDecodeBadData, error.c_str());
  for (std::uint32_t i = 0; i < info.componentCount; ++i) {
    // Without audio sync the audio component is skipped, so no audio buffer is needed and the
    // thread cannot block on one.
    if (info.kinds[i] == kTHPAudioComponent && job.audioSync) {
      AudioBuffer* buffer = take_free_audio(p);
      if (buffer == nullptr) {
        // The texture set in hand is left out of the rings here; THPMoviePrepare refills the free
        // ring from the player's own array.
        stop = true;
        return;
      }
      // A frame that cannot be split still delivers a (silent) audio frame, so that the video,
      // which waits for the audio frames started, keeps going.
      const std::uint32_t decoded =
          split ? THPAudioDecode(buffer->samples, info.header.maxAudioSamples,
                                 parts.data[i] + std::uint64_t(parts.size[i]) * job.audioTrack, parts.size[i], 0)
                : 0;
      // Decoding ran without the mutex, because a buffer taken from the free ring belongs to this
      // thread alone. The mutex is needed only to hand it to the mix callback.
      const std::lock_guard lock(gMutex);
      buffer->validPairs = decoded < info.header.maxAudioSamples ? decoded : info.header.maxAudioSamples;
      buffer->cursor = buffer->samples;
      p.decodedAudio.push(buffer);
    } else if (info.kinds[i] == kTHPVideoComponent && split) {
      const THPPlanes planes{set.y, set.u, set.v, static_cast<std::uint32_t>(THPLumaBytes(info.video)),
                             static_cast<std::uint32_t>(THPChromaBytes(info.video))};
      const std::uint32_t code = THPDecodeFrame(parts.data[i], parts.size[i], planes, info.video.width, info.video.height);
      // A picture that fails to decode is counted but does not stop the movie: its set still goes
      // on to be shown and holds the frame's place in the timing.
      if (code != kTHPDecodeOk) note_decode_error(code, nullptr);
    }
  }
}

void decode_thread(Player& p, DecodeJob job) {
  const THPMovieInfo& info = *job.info;
  const THPHeader& h = info.header;
  const std::uint32_t lastFrame = h.numFrames - 1;
  // One read slot, the frame limit rounded up to 32. A frame size from the file above this is
  // refused before it could run past the read buffer.
  const std::uint32_t maxRead = static_cast<std::uint32_t>(THPRound32(h.maxFrameSize));
  const std::int32_t speed = thp::speed();
  std::uint32_t position = job.position;
  std::uint32_t size = job.size;
  std::uint32_t decoded = 0;  // d
  const auto read_failed = [&] {
    std::fprintf(stderr, "[port] THP read failed: frame %d, offset 0x%x, size 0x%x\n", static_cast<std::int32_t>(decoded),
                 position, size);
    // The retrace step turns this into the error state. Setting `primed` without `success` also
    // releases a THPMoviePrepare that is still waiting for the first frame, and makes it return 0.
    p.error = 1;
    {
      const std::lock_guard lock(gMutex);
      p.primed = true;
    }
    gWake.notify_all();
  };
  for (;;) {
    TextureSet* set = nullptr;
    {
      std::unique_lock lock(gMutex);
      p.decode = Player::Decode::WantsSet;
      gWake.notify_all();
      gWake.wait(lock, [&] { return p.stopRequest || p.freeSets.count > 0; });
      p.decode = Player::Decode::Busy;
      if (p.stopRequest) return;
      set = p.freeSets.pop();
    }
    const std::uint8_t* frame = size > 0 && size <= maxRead ? fetch(job, position, size, job.readBuffer) : nullptr;
    if (frame == nullptr) {
      {
        const std::lock_guard lock(gMutex);
        // The set was taken but not filled, so it goes back to the free ring.
        p.freeSets.push(set);
      }
      read_failed();
      break;
    }
    bool stop = false;
    decode_frame_components(p, job, frame, size, *set, stop);
    if (stop) return;
    // Still private to this thread; the push under the mutex below is what makes the frame number
    // and the planes visible to the retrace step.
    set->frame = static_cast<std::int32_t>(decoded);
    {
      const std::lock_guard lock(gMutex);
      p.decodedSets.push(set);
      if (!p.primed) p.primed = p.success = true;
    }
    gWake.notify_all();

    // The next frame to decode, `speed` frames on (the last stretch cut so that the last frame is
    // still decoded); skipped frames are only read for the size of the one after them.
    const std::uint32_t current = static_cast<std::uint32_t>(job.initialFrame) + decoded;
    std::uint32_t step = static_cast<std::uint32_t>(speed);
    if (!job.loop) {
      // With speed 4, last frame 10 and current frame 8, `left` is 2 and the step is cut to 2, so
      // frame 10 is decoded rather than jumped over.
      const std::uint32_t left = current < lastFrame ? lastFrame - current : 0;
      if (step > left) step = left;
    }
    // Moves on from frame `index`, whose size is still in `size`; the position must therefore
    // advance before `size` is replaced. After the last frame a looping movie returns to the
    // first, taking its size from the last frame's next-size field. Otherwise the lambda returns
    // false.
    const auto advance = [&](std::uint32_t index, std::uint32_t nextSize) {
      // In a loop the index grows past the frame count: with 100 frames, index 199 is again the
      // last one.
      if (index % h.numFrames != lastFrame) {
        position += size;
      } else if (job.loop) {
        position = h.firstFrameOffset;
      } else {
        return false;
      }
      size = nextSize;
      return true;
    };
    if (!advance(current, port::disc::load_be32(frame))) break;  // fully decoded
    bool failed = false;
    // With a step of 3 this reads the heads of frames current + 1 and current + 2 and ends with
    // position and size set for current + 3.
    for (std::uint32_t skip = 1; skip < step; ++skip) {
      std::uint8_t head[32];
      // The next frame's size is in the first four bytes, so a skipped frame costs a read of at
      // most 32 bytes.
      const std::uint32_t bytes = size < sizeof(head) ? size : sizeof(head);
      const std::uint8_t* skipped = bytes >= 4 ? fetch(job, position, bytes, head) : nullptr;
      if (skipped == nullptr || !advance(current + skip, port::disc::load_be32(skipped))) {
        failed = true;
        break;
      }
    }
    if (failed) {
      read_failed();
      break;
    }
    decoded += step > 1 ? step : 1;
  }
  std::unique_lock lock(gMutex);
  // The thread stays until it is told to stop, so ending a movie goes through the same request and
  // join whether or not decoding was complete. The state tells wait_for_decoded that no more
  // frames will come.
  p.decode = Player::Decode::Finished;
  gWake.notify_all();
  gWake.wait(lock, [&] { return p.stopRequest; });
}

bool read_movie_file(void* context, void* buffer, std::uint32_t length, std::uint32_t offset) {
  auto* file = static_cast<DVDFileRecord*>(context);
  return DVDReadBlocking(file, buffer, static_cast<std::int32_t>(length), offset) == static_cast<std::int32_t>(length);
}

// Post-retrace interrupt (OS timer thread, interrupt lock held).
void THPMovieRetraceStep(std::uint32_t retraceCount) {
  Player& p = *gPlayer;
  thp::RetraceCallback chained;
  {
    const std::lock_guard lock(gMutex);
    // Copied under the mutex but called after its release: gMutex is not recursive, so a chained
    // callback that reached code taking it would deadlock.
    chained = p.replaced;
  }
  // Runs before the state checks, so the replaced callback keeps working while the movie is paused
  // or stopped.
  if (chained != nullptr) chained(retraceCount);
  const std::lock_guard lock(gMutex);
  if (!p.open || p.state != kTHPStatePlaying) return;
  if (p.error != 0) {
    p.state = kTHPStateError;
    p.audioState = kTHPStateError;
    return;
  }
  const THPHeader& h = p.info.header;
  const std::int64_t n = p.retraceCounter + 1;
  p.retraceCounter = n;
  // Field-aligned movies are paced like progressive ones: the PC has no fields to align to.
  bool due = n == 0;
  if (n > 0) {
    // Sound starts one retrace after the first picture.
    if (n == 1) p.audioState = kTHPStatePlaying;
    // The retrace rate in hundredths of a hertz, 50.00 or 59.94, to match the frame rate's
    // hundredths.
    const std::int64_t divisor = thp::host().tv_format() == 1 ? 5000 : 5994;
    const std::int64_t index = thp::frame_index(h.frameRate, n, divisor);
    // One frame is taken per change of the index, even when it has moved by more than one.
    if (index != p.previousIndex) {
      p.previousIndex = index;
      due = true;
    }
  }
  TextureSet* popped = nullptr;
  if (due) {
    if (p.audioSync) {
      // The picture may be at most two frames ahead of the audio frames started. With 2 taken and
      // none started the current picture is held until the mix callback begins the next audio
      // frame.
      if (std::int64_t(p.framesTaken) - std::int64_t(p.audioFramesStarted) < 2) {
        popped = p.decodedSets.pop();
        ++p.framesTaken;
      } else if (n == 0) {
        // When play resumes with the picture already at that limit, the sound starts now rather
        // than a retrace later, since the picture is waiting for it.
        p.audioState = kTHPStatePlaying;
      }
    } else {
      popped = p.decodedSets.pop();
    }
  }
  if (popped != nullptr) {
    // The old set goes to the shown ring and not the free one, because the GPU may still be
    // reading its planes.
    p.shownSets.push(p.displayed);
    p.displayed = popped;
    if (!p.audioSync) {
      ++p.framesTaken;
      p.audioFramesStarted = p.framesTaken;
    }
  }
  if (!p.loop) {
    bool ended = false;
    if (p.audioSync) {
      // With audio the end is reached when the audio frames from the starting frame to the last
      // have been started and the final one is used up: 100 frames prepared at frame 10 end after
      // 90 audio frames.
      ended = std::int64_t(p.initialFrame) + p.audioFramesStarted == h.numFrames && p.playing == nullptr;
    } else if (due && popped == nullptr) {
      // Without audio the end comes when a new frame is due, none is decoded and the one on screen
      // is the file's last. An empty decoded ring alone may just mean that decoding is late.
      const std::int64_t shown = p.displayed != nullptr ? p.displayed->frame : -1;
      ended = p.initialFrame + shown == std::int64_t(h.numFrames) - 1;
    }
    if (ended) {
      p.state = kTHPStateEnded;
      p.audioState = kTHPStateEnded;
    }
  }
  gWake.notify_all();
}

// The audio system's external mix callback (mode 3).
std::int16_t* THPMovieMixAudio(std::uint32_t wanted, const char*, void*) {
  Player& p = *gPlayer;
  // Tested before the mutex is taken, which the atomics allow, so an idle player costs the mixing
  // path no lock.
  if (!p.open || p.audioState != kTHPStatePlaying) return nullptr;
  std::unique_lock lock(gMutex);
  if (!p.info.hasAudio || !p.audioSync) return nullptr;
  p.mixHalf ^= 1;
  std::int16_t* out = p.mix[p.mixHalf];
  const std::uint32_t n = wanted < kMixPairs ? wanted : kMixPairs;
  bool freed = false;
  std::uint32_t i = 0;
  while (i < n) {
    if (p.playing == nullptr) {
      AudioBuffer* next = p.decodedAudio.pop();
      if (next == nullptr) {
        // No decoded audio is ready: the rest is filled with silence, four bytes per pair. With i
        // = 500 and n = 560 that is 240 bytes.
        std::memset(out + 2 * i, 0, 4 * (n - i));
        break;
      }
      // Counted for empty frames too, as the picture advances by this number.
      ++p.audioFramesStarted;
      if (next->validPairs == 0) {
        p.freeAudio.push(next);
        freed = true;
        continue;
      }
      p.playing = next;
    }
    AudioBuffer& b = *p.playing;
    for (; i < n && b.validPairs > 0; ++i, --b.validPairs, b.cursor += 2) {
      // One gain per pair, shared by left and right, so a ramp does not shift the balance between
      // them.
      const std::int32_t g = p.volume.next_gain();
      for (int c = 0; c < 2; ++c) {
        // The shift removes the gain's 15 fraction bits: 20000 at volume 64 gives 20000 * 8321 >>
        // 15 = 5078. At full gain a 16-bit sample's product still fits in 32 bits.
        std::int32_t s = (std::int32_t(b.cursor[c]) * g) >> 15;
        if (s > 32767) s = 32767;
        if (s < -32768) s = -32768;
        out[2 * i + c] = static_cast<std::int16_t>(s);
      }
    }
    if (b.validPairs == 0) {
      p.freeAudio.push(p.playing);
      p.playing = nullptr;
      freed = true;
    }
  }
  // Released before the wake-up, so the decode thread does not wake only to wait for this mutex.
  lock.unlock();
  if (freed) gWake.notify_all();
  return out;
}

void install_mix_callback(thp::MixCallback callback, std::int32_t mode) {
  // Interrupts are held off while the callback is exchanged, and the previous state is restored
  // instead of simply enabling them.
  const int state = OSBlockInterrupts();
  thp::host().set_external_mix_callback(callback, mode);
  OSSetInterruptState(state);
}

void release_shown_sets() {
  Player& p = *gPlayer;
  {
    const std::lock_guard lock(gMutex);
    // The count is tested before popping: a set popped with the free ring full would be dropped by
    // push and lost.
    while (p.freeSets.count < kSets) {
      TextureSet* set = p.shownSets.pop();
      if (set == nullptr) break;
      p.freeSets.push(set);
    }
  }
  gWake.notify_all();
}

}  // namespace

std::uint32_t port::thp::wait_for_decoded(std::uint32_t count) {
  Player& p = *gPlayer;
  std::unique_lock lock(gMutex);
  // With no decode thread nothing would change the conditions below, and the wait could last
  // forever.
  if (!gRunning) return p.decodedSets.count;
  gWake.wait(lock, [&] {
    using D = Player::Decode;
    // Wanting a buffer counts as stuck only when its free ring is empty. If one is there, the
    // thread is about to wake and may still deliver a frame.
    return p.decodedSets.count >= count || p.decode == D::Finished ||
           (p.decode == D::WantsSet && p.freeSets.count == 0) || (p.decode == D::WantsAudio && p.freeAudio.count == 0);
  });
  return p.decodedSets.count;
}

int THPMovieSetup(void*) {
  // A movie left open is stopped and closed first, so the retrace chain and the file are given back.
  if (gInitialised && gPlayer->open) {
    THPMovieStop();
    THPMovieClose();
  }
  // The decode thread has to be gone before the record it reads is cleared, and the mix callback
  // goes in only after that.
  stop_decode_thread();
  clear_player(*gPlayer);
  install_mix_callback(THPMovieMixAudio, 3);
  gInitialised = true;
  return 1;
}

void THPMovieShutdown() {
  if (gPlayer->open && gPlayer->state != kTHPStateStopped) THPMovieStop();
  stop_decode_thread();
  install_mix_callback(nullptr, 0);
  gInitialised = false;
}

int THPMovieOpen(const char* path, int onMemory) {
  Player& p = *gPlayer;
  if (!gInitialised || p.open || path == nullptr) return 0;
  // The record outlives the stage whose heap is current here: its path and movie info come from
  // the process heap, or a later open writes into a block the stage's release handed on.
  const platform::MallocScope scope;
  DVDFileRecord file{};
  if (DVDOpen(path, &file) == 0) return 0;
  THPMovieInfo info{};
  std::string error;
  if (!THPReadMovieInfo(read_movie_file, &file, file.length, info, error)) {
    std::fprintf(stderr, "[port] THP open %s: %s\n", path, error.c_str());
    // The file was opened above, so it is released again when its header or records are refused.
    DVDReleaseFile(&file);
    return 0;
  }
  char line[256];
  int used = std::snprintf(line, sizeof(line), "[port] THP open %s: %ux%u, %u frames at %.2f fps", path, info.video.width,
                           info.video.height, info.header.numFrames, static_cast<double>(info.header.frameRate));
  // snprintf returns the length it wanted to write, so a value of 256 or more means the line was
  // cut and there is no room for the audio part.
  if (info.hasAudio && used > 0 && used < static_cast<int>(sizeof(line))) {
    std::snprintf(line + used, sizeof(line) - used, ", audio %u ch %u Hz, %u track(s)%s", info.audio.channels,
                  info.audio.frequency, info.audio.tracks, thp::speed() == 1 ? "" : " (off: KVR_PORT_THP_SPEED)");
  }
  OSPrintReport("%s\n", line);
  {
    const std::lock_guard lock(gMutex);
    p.file = file;
    p.path = path;
    p.info = info;
    p.onMemory = onMemory != 0;
    p.loop = false;
    p.attached = false;
    p.volume = thp::VolumeRamp{};
    p.state = kTHPStateStopped;
    p.audioState = kTHPStateStopped;
  }
  // Set last: the retrace step and the mix callback test `open` before they use the record, so
  // they do not see it half filled.
  p.open = true;
  return 1;
}

int THPMovieClose() {
  Player& p = *gPlayer;
  if (!p.open || p.state != kTHPStateStopped) return 0;
  // The thread reads from this file, so it is joined before the file is released.
  stop_decode_thread();
  DVDReleaseFile(&p.file);
  p.open = false;
  p.attached = false;
  return 1;
}

std::uint32_t THPMovieBufferSize() {
  const Player& p = *gPlayer;
  return p.open ? static_cast<std::uint32_t>(THPWorkBytes(p.info, p.onMemory)) : 0;
}

int THPMovieAttachBuffer(void* memory) {
  Player& p = *gPlayer;
  if (!p.open || p.state != kTHPStateStopped || memory == nullptr) return 0;
  stop_decode_thread();
  // The block is divided in order into the movie or read buffer, three texture sets of Y, U and V,
  // and three audio buffers if there is sound. It stays the caller's memory and must remain valid
  // while the movie uses it. THPMovieBufferSize tells how much is needed.
  auto* at = static_cast<std::uint8_t*>(memory);
  const THPHeader& h = p.info.header;
  if (p.onMemory) {
    p.movieBuffer = at;
    p.readBuffer = nullptr;
    at += THPRound32(h.frameDataSize);
  } else {
    p.movieBuffer = nullptr;
    p.readBuffer = at;
    // Ten frame slots are set aside; the decode thread reads each frame to the start of this area.
    at += 10 * THPRound32(h.maxFrameSize);
  }
  // Sizes are rounded to 32, so the pieces keep the alignment of `memory`. At 640x480 the luma
  // plane takes 307200 bytes and each chroma plane 76800, or 460800 per set.
  const std::uint64_t luma = THPRound32(THPLumaBytes(p.info.video));
  const std::uint64_t chroma = THPRound32(THPChromaBytes(p.info.video));
  for (TextureSet& set : p.sets) {
    set.y = at;
    set.u = at + luma;
    set.v = at + luma + chroma;
    set.frame = 0;
    at += luma + 2 * chroma;
  }
  for (AudioBuffer& buffer : p.audio) {
    buffer = {};
    if (!p.info.hasAudio) continue;
    buffer.samples = reinterpret_cast<std::int16_t*>(at);
    buffer.cursor = buffer.samples;
    // Four bytes hold one stereo pair: 1500 samples need 6000 bytes and take 6016.
    at += THPRound32(4ull * h.maxAudioSamples);
  }
  p.attached = true;
  return 1;
}

int THPMoviePrepare(std::int32_t frame, std::int32_t flags, std::int32_t audioTrack) {
  Player& p = *gPlayer;
  if (!p.open || p.state != kTHPStateStopped || !p.attached) return 0;
  const THPHeader& h = p.info.header;
  std::uint32_t start = h.firstFrameOffset;
  std::uint32_t size = h.firstFrameSize;
  if (frame >= 1) {
    // Without an offset table a movie can be started only at its first frame; a frame number below
    // 1 also means the first.
    if (h.offsetTableOffset == 0 || static_cast<std::uint32_t>(frame) >= h.numFrames) return 0;
    std::uint8_t entries[8];
    // Table entry i holds the end of frame i, which is the start of frame i + 1, relative to the
    // first frame. For frame 5 the read begins at byte 16, entry 4, and yields the start of frame
    // 5 and the start of frame 6; their difference is the size.
    if (DVDReadBlocking(&p.file, entries, 8, h.offsetTableOffset + 4 * static_cast<std::uint32_t>(frame) - 4) != 8) {
      return 0;
    }
    start = h.firstFrameOffset + port::disc::load_be32(entries);
    size = port::disc::load_be32(entries + 4) - port::disc::load_be32(entries);
  }
  // The decode thread multiplies the track number by the size of a track's data to find its
  // samples, so it has to be in range.
  if (p.info.hasAudio && (audioTrack < 0 || static_cast<std::uint32_t>(audioTrack) >= p.info.audio.tracks)) return 0;
  {
    // A retrace step that began before the last stop may still read these.
    const std::lock_guard lock(gMutex);
    p.initialFrame = frame >= 1 ? frame : 0;
    p.initialOffset = start;
    p.initialSize = size;
    p.audioTrack = p.info.hasAudio ? audioTrack : 0;
    p.loop = (flags & 1) != 0;
  }
  if (p.onMemory) {
    // The DVD read takes a signed 32-bit length, so a larger movie cannot be loaded in one call.
    if (h.frameDataSize > 0x7FFFFFFFu ||
        DVDReadBlocking(&p.file, p.movieBuffer, static_cast<std::int32_t>(h.frameDataSize), h.firstFrameOffset) !=
            static_cast<std::int32_t>(h.frameDataSize)) {
      return 0;
    }
  }
  p.error = 0;
  stop_decode_thread();
  // At another speed frames are skipped and their audio with them, so the movie runs silent and is
  // paced by the retraces alone.
  const bool audioSync = p.info.hasAudio && thp::speed() == 1;
  {
    const std::lock_guard lock(gMutex);
    p.freeSets.clear();
    p.decodedSets.clear();
    p.shownSets.clear();
    p.freeAudio.clear();
    p.decodedAudio.clear();
    // The free ring is rebuilt from the array, so a set is recovered wherever the last run left
    // it: on screen, shown or in the hands of a stopped thread.
    for (TextureSet& set : p.sets) p.freeSets.push(&set);
    p.audioSync = audioSync;
    if (audioSync) {
      for (AudioBuffer& buffer : p.audio) {
        buffer.validPairs = 0;
        buffer.cursor = buffer.samples;
        p.freeAudio.push(&buffer);
      }
    }
    // Cleared before the thread starts; a stop request left from the last run would make it return
    // at once.
    p.stopRequest = p.primed = p.success = false;
    p.decode = Player::Decode::Busy;
  }
  // Stopping a movie removes the mix callback; a movie prepared again without a new set-up
  // needs it back.
  if (audioSync) install_mix_callback(THPMovieMixAudio, 3);

  const DecodeJob job{p.file, &p.info, p.onMemory, p.loop, audioSync, p.initialFrame, start, size,
                      p.audioTrack, p.movieBuffer, p.readBuffer};
  {
    // The thread's records come from the process heap, not the caller's engine heap.
    platform::MallocScope scope;
    std::string error;
    // The job is captured by value because the local one is gone when this function returns.
    if (!gThread->start("kvr_thp_decode", platform::ThreadPriority::Normal,
                        [job] { decode_thread(*gPlayer, job); }, error)) {
      std::fprintf(stderr, "[port] THP decode thread cannot start: %s\n", error.c_str());
      return 0;
    }
  }
  gRunning = true;

  bool success = false;
  {
    const int token = OSBeginBlockingIo();
    std::unique_lock lock(gMutex);
    // The wait ends with the first decoded frame or the first failed read, so a successful return
    // means there is a picture ready for the first retrace.
    gWake.wait(lock, [&] { return p.primed; });
    success = p.success;
    lock.unlock();
    OSEndBlockingIo(token);
  }
  if (!success) {
    // The retrace step is not installed yet and the state is still stopped, so the caller may
    // prepare the movie again.
    stop_decode_thread();
    return 0;
  }
  {
    const std::lock_guard lock(gMutex);
    p.framesTaken = p.audioFramesStarted = 0;
    p.displayed = nullptr;
    p.playing = nullptr;
    p.retraceCounter = -1;
    p.previousIndex = 0;
    p.state = kTHPStatePrepared;
    p.audioState = kTHPStateStopped;
  }
  const thp::RetraceCallback replaced = thp::host().install_post_retrace_callback(THPMovieRetraceStep);
  const std::lock_guard lock(gMutex);
  // The step may already have run between its installation and this store; it then finds null and
  // chains to nothing for that retrace.
  p.replaced = replaced;
  return 1;
}

int THPMoviePlay() {
  Player& p = *gPlayer;
  const std::lock_guard lock(gMutex);
  if (!p.open || (p.state != kTHPStatePrepared && p.state != kTHPStatePaused)) return 0;
  // Pacing restarts from zero on resume too, so the length of the pause does not count as playing
  // time. The frames taken and audio frames started are kept, which preserves the sync.
  p.retraceCounter = -1;
  p.previousIndex = 0;
  p.state = kTHPStatePlaying;
  return 1;
}

int THPMoviePause() {
  Player& p = *gPlayer;
  const std::lock_guard lock(gMutex);
  if (!p.open || p.state != kTHPStatePlaying) return 0;
  p.state = kTHPStatePaused;
  // Any state but playing makes the mix callback return null. The decode thread is not paused; it
  // runs on until it has no free buffer.
  p.audioState = kTHPStatePaused;
  return 1;
}

int THPMovieStop() {
  Player& p = *gPlayer;
  if (!p.open || p.state == kTHPStateStopped) return 0;
  std::int32_t shown = -1;
  std::uint8_t was = kTHPStateStopped;
  {
    const std::lock_guard lock(gMutex);
    if (p.displayed != nullptr) shown = p.initialFrame + p.displayed->frame;
    was = p.state;
    // The state changes first, under the mutex, so a retrace step or mix call that comes during
    // the rest of the teardown does nothing.
    p.state = kTHPStateStopped;
    p.audioState = kTHPStateStopped;
  }
  OSPrintReport("[port] THP stop: state %d, frame %d of %u\n", was, shown, p.info.header.numFrames);
  thp::host().install_post_retrace_callback(p.replaced);
  // The mutex is not held here, as the join needs the decode thread to be able to take it. The
  // rings are cleared only afterwards.
  stop_decode_thread();
  if (p.info.hasAudio) install_mix_callback(nullptr, 0);
  const std::lock_guard lock(gMutex);
  p.shownSets.clear();
  p.decodedAudio.clear();
  p.playing = nullptr;
  p.audioSync = false;
  // An unfinished ramp jumps to its target, so a movie prepared again starts at the volume last
  // asked for.
  p.volume.finish();
  p.replaced = nullptr;
  p.error = 0;
  return 1;
}

std::int32_t THPMovieDrawCurrentFrame(const GXRenderModeRecord* mode, float x, float y, float width, float height) {
  Player& p = *gPlayer;
  if (!p.open || p.state == kTHPStateStopped) return -1;
  TextureSet* set = nullptr;
  {
    const std::lock_guard lock(gMutex);
    // Only the pointer needs the mutex. If a retrace replaces the set during the draw it moves to
    // the shown ring, and the planes stay intact until THPMovieReleaseShownFrames frees it.
    set = p.displayed;
  }
  if (set == nullptr) return -1;
  thp::host().squeeze_2d_span(&x, &width);
  const thp::FrameQuad quad{static_cast<std::int32_t>(std::lroundf(x)), static_cast<std::int32_t>(std::lroundf(y)),
                            static_cast<std::int32_t>(std::lroundf(width)),
                            static_cast<std::int32_t>(std::lroundf(height))};
  const thp::FramePlanes planes{set->y, set->u, set->v, p.info.video.width, p.info.video.height};
  thp::host().draw_frame(mode, planes, quad);
  // The modulo brings a looping movie back into range: prepared at frame 10 of 100, a set numbered
  // 95 is frame 5.
  return static_cast<std::int32_t>((std::int64_t(p.initialFrame) + set->frame) % p.info.header.numFrames);
}

void THPMovieDrawDone() {
  const int token = OSBeginHostWait();
  // The wait comes before the release: a set freed earlier could be overwritten by the decode
  // thread while the GPU still reads it.
  thp::host().wait_draw_complete();
  OSEndHostWait(token);
  THPMovieReleaseShownFrames();
}

void THPMovieReleaseShownFrames() {
  // A caller that comes here directly must itself have made sure that the GPU has finished with
  // the frames drawn before.
  if (gInitialised) release_shown_sets();
}

int THPMovieVideoInfo(THPVideoInfo* info) {
  if (!gPlayer->open || info == nullptr) return 0;
  *info = gPlayer->info.video;
  return 1;
}

int THPMovieAudioInfo(THPAudioInfo* info) {
  if (!gPlayer->open || info == nullptr) return 0;
  *info = gPlayer->info.audio;
  return 1;
}

std::uint32_t THPMovieTotalFrames() { return gPlayer->open ? gPlayer->info.header.numFrames : 0; }

std::uint8_t THPMovieState() { return gPlayer->state; }

int THPMovieSetVolume(std::int32_t volume, std::int32_t rampMs) {
  Player& p = *gPlayer;
  if (!p.open || !p.info.hasAudio) return 0;
  // Interrupts are blocked before gMutex is taken, the same order as in the retrace step, which
  // runs with the interrupt lock held. The opposite order could deadlock the two threads.
  const int state = OSBlockInterrupts();
  {
    const std::lock_guard lock(gMutex);
    p.volume.set(volume, rampMs);
  }
  OSSetInterruptState(state);
  return 1;
}
