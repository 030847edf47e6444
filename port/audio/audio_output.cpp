// The audio output: conversion, surround widening, WAV capture and the SDL3 stream with its
// drop and rate rules.
#include "port/audio/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace port::audio {

namespace {

// Atomic because set_mix_tap replaces it without taking the output lock that push_buffer holds
// while it reads it.
std::atomic<MixTap> g_mix_tap{nullptr};

const char* ModeName(int mode) {
  switch (mode) {
    case 0: return "Stereo";
    case 2: return "5.1";
    case 3: return "7.1";
    default: return "Original";
  }
}

std::int16_t Clamp16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Writes the lowest byte first whatever the host's byte order, as WAV needs: 0x01020304 becomes 04
// 03 02 01.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool EnvSet(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

OutputConfig output_config_from_environment() {
  OutputConfig c;
  if (const char* wav = std::getenv("KVR_PORT_WAV")) c.wavPath = wav;
  const char* audio = std::getenv("KVR_PORT_AUDIO");
  // Only the first character counts: "0" disables the output, while an unset or empty variable
  // leaves it on.
  c.disabled = audio != nullptr && audio[0] == '0';
  // Being set is enough here, even to an empty string or "0", unlike the force switch below, which
  // needs a non-empty value that does not begin with '0'.
  c.mute = EnvSet("KVR_PORT_AUDIO_MUTE");
  const char* force = std::getenv("KVR_PORT_AUDIO_FORCE_MC");
  c.forceDiscrete = force != nullptr && force[0] != '\0' && force[0] != '0';
  c.log = EnvSet("KVR_PORT_AUDIO_LOG");
  return c;
}

// `out` needs room for `channels` samples and must not overlap `six`, as memcpy requires. Any
// count other than 8 gets the plain six-sample copy.
void expand_frame(const std::int16_t* six, int channels, std::int16_t* out) {
  std::memcpy(out, six, sizeof(std::int16_t) * 6);
  if (channels != 8) return;
  // The factor is about 0.7071, so two speakers playing the scaled sample carry together the power
  // of the one original: 10000 becomes 7070 in each. The largest product, 32768 * 23170, still
  // fits 32 bits.
  const auto scaled = [](std::int16_t v) { return static_cast<std::int16_t>(std::int32_t{v} * 23170 / 32768); };
  out[4] = scaled(six[4]);
  out[5] = scaled(six[5]);
  out[6] = out[4];
  out[7] = out[5];
}

// All working buffers are allocated here at their largest size, so pushing a buffer never has to
// grow one. The frame limit checked in mix_mode and push_buffer is what keeps their writes inside.
AudioOutput::AudioOutput(std::unique_ptr<OutputSink> sink, OutputConfig config)
    : mSink(std::move(sink)),
      mConfig(std::move(config)),
      mStereo(new std::int16_t[kMaxOutputFrames * 2]),
      mSix(new std::int16_t[kMaxOutputFrames * 6]),
      mWide(new std::int16_t[kMaxOutputFrames * 8]),
      mSlots(new DacSlot[4]) {}

AudioOutput::~AudioOutput() { close_capture(); }

bool AudioOutput::set_output_mode(std::int32_t mode) {
  std::lock_guard<std::mutex> guard(mLock);
  const int chosen = mode >= 0 && mode < 4 ? mode : 1;
  const bool changed = chosen != mMode;
  mMode = chosen;
  mModeChannels = chosen == 2 ? 6 : (chosen == 3 ? 8 : 2);
  // Only flags the change; the next push_buffer reopens the stream on its own thread. Going
  // between stereo and original reopens it too, although both use 2 channels, which also renews
  // the mode text.
  if (changed && mStarted) mReopen = true;
  if (!mStarted) std::snprintf(mText, sizeof mText, "%s (starts with the game)", ModeName(chosen));
  // False only when the mode is unchanged after the start. Before the start the answer is true
  // even for the same mode, so the engine applies its sound mode at least once.
  return !(!changed && mStarted);
}

std::string AudioOutput::mode_text() {
  // The text is copied to the stack under the lock, and the returned string is built only after
  // the lock is released.
  char text[sizeof mText];
  {
    std::lock_guard<std::mutex> guard(mLock);
    std::memcpy(text, mText, sizeof text);
  }
  return text;
}

int AudioOutput::output_channels() {
  std::lock_guard<std::mutex> guard(mLock);
  return mModeChannels;
}

std::int32_t AudioOutput::map_sound_mode(std::int32_t gameMode) {
  std::lock_guard<std::mutex> guard(mLock);
  // Both surround modes force sound mode 2, whatever the game chose. Original passes the game's
  // value through, and stereo keeps 0 but turns everything else into 1, so a game mode of 2
  // becomes 1.
  if (mMode == 2 || mMode == 3) return 2;
  if (mMode == 1) return gameMode;
  return gameMode == 0 ? 0 : 1;
}

void AudioOutput::mix_mode(const std::int16_t* dspLeft, const std::int16_t* dspRight, const std::uint32_t* dac,
                           std::uint32_t frames, const std::int16_t* six, std::uint32_t sixCapacity) {
  // output_channels takes and releases the output lock before the slot lock is taken below.
  // push_buffer takes the slot lock while it holds the output lock, so holding them here in the
  // opposite order could deadlock.
  if (frames == 0 || frames > kMaxOutputFrames || dac == nullptr || output_channels() <= 2) return;
  std::unique_lock<std::shared_mutex> guard(mSlotLock);
  DacSlot* slot = nullptr;
  for (int i = 0; i < 4; ++i) {
    // A DAC buffer that comes round again reuses its own slot, so an address never has two entries
    // and push_buffer cannot find a stale one.
    if (mSlots[i].key == dac) slot = &mSlots[i];
  }
  if (slot == nullptr) {
    // New addresses take the slots in turn; a fifth distinct buffer overwrites the slot filled for
    // the first.
    slot = &mSlots[mSlotIndex];
    mSlotIndex = (mSlotIndex + 1) % 4;
  }
  slot->key = dac;
  slot->frames = frames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::int16_t* out = slot->samples + std::size_t{i} * 6;
    // Frames the DSP did not render in six channels fall back to its stereo pair in front, with
    // the other four channels silent.
    if (six != nullptr && i < sixCapacity) {
      std::memcpy(out, six + std::size_t{i} * 6, sizeof(std::int16_t) * 6);
    } else {
      out[0] = dspLeft != nullptr ? dspLeft[i] : 0;
      out[1] = dspRight != nullptr ? dspRight[i] : 0;
      out[2] = out[3] = out[4] = out[5] = 0;
    }
    if (dspLeft != nullptr && dspRight != nullptr) {
      const auto left = static_cast<std::int16_t>(dac[i] >> 16);
      const auto right = static_cast<std::int16_t>(dac[i] & 0xFFFF);
      // Adds to the front pair whatever the DAC buffer holds beyond the DSP's stereo. With DSP
      // left 1000, DAC left 1500 and a six-channel front left of 800, the result is 1300. For a
      // fallback frame the sum is just the DAC sample.
      out[0] = Clamp16(out[0] + left - dspLeft[i]);
      out[1] = Clamp16(out[1] + right - dspRight[i]);
    }
  }
}

void AudioOutput::writeHeader(bool sizesOnly) {
  if (mCapture == nullptr) return;
  std::uint8_t h[44] = {};
  if (sizesOnly) {
    // The RIFF size counts everything after its own 8 bytes, hence the 44-byte header less 8 plus
    // the data: 12000 data bytes give 12036.
    PutLe32(h, mCaptureBytes + 36);
    std::fseek(mCapture, 4, SEEK_SET);
    std::fwrite(h, 1, 4, mCapture);
    PutLe32(h, mCaptureBytes);
    std::fseek(mCapture, 40, SEEK_SET);
    std::fwrite(h, 1, 4, mCapture);
    // Back to the end, or the next samples would overwrite the start of the data.
    std::fseek(mCapture, 0, SEEK_END);
    std::fflush(mCapture);
    return;
  }
  // A full header is written once, at the start of the file, with both sizes still 0; the
  // sizes-only path fills them in later.
  const std::uint32_t channels = static_cast<std::uint32_t>(mCaptureChannels);
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);
  PutLe16(h + 22, static_cast<std::uint16_t>(channels));
  PutLe32(h + 24, mCaptureRate);
  // Bytes per second and, below, bytes per frame for 16-bit samples: 32000 Hz with 6 channels
  // gives 384000 and 12.
  PutLe32(h + 28, mCaptureRate * channels * 2);
  PutLe16(h + 32, static_cast<std::uint16_t>(channels * 2));
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  std::fwrite(h, 1, sizeof h, mCapture);
}

void AudioOutput::start(std::uint32_t rate) {
  // Set before anything can fail, so push_buffer calls this only once and a failed start is not
  // retried with every buffer. Runs with the output lock held.
  mStarted = true;
  mRate = rate;
  if (!mConfig.wavPath.empty()) {
    mCapture = std::fopen(mConfig.wavPath.c_str(), "wb");
    if (mCapture != nullptr) {
      std::setvbuf(mCapture, nullptr, _IONBF, 0);
      // The file keeps the channel count and rate of this moment, since its header cannot describe
      // a later change; writeCapture fits later modes to it.
      mCaptureChannels = mModeChannels;
      mCaptureRate = rate;
      writeHeader(false);
      std::fprintf(stderr, "[port] audio: recording to %s (%u channels)\n", mConfig.wavPath.c_str(),
                   static_cast<unsigned>(mCaptureChannels));
    } else {
      std::fprintf(stderr, "[port] audio: cannot write %s\n", mConfig.wavPath.c_str());
    }
  }
  // Checked after the capture is opened, so a disabled output still records.
  if (mConfig.disabled) {
    std::fprintf(stderr, "[port] audio: output disabled (KVR_PORT_AUDIO=0)\n");
    return;
  }
  std::string error;
  if (!mSink->init(error)) {
    std::fprintf(stderr, "[port] audio: SDL audio init failed: %s\n", error.c_str());
    return;
  }
  mSubsystemUp = true;
  mReopen = false;
  openStream();
}

void AudioOutput::openStream() {
  int deviceRate = 0, deviceChannels = 0, bufferFrames = 0;
  mSink->device_format(deviceRate, deviceChannels, bufferFrames);
  // Stereo unless the discrete branch below raises it: 5.1 on an 8-channel device opens 6
  // channels, while on a 2-channel device it stays at 2 unless forced.
  mStreamChannels = 2;
  char text[160];
  if (mModeChannels == 2) {
    std::snprintf(text, sizeof text, "%s",
                  mMode == 1 ? "Original: the game's Sound option (stereo / Pro Logic II matrix)"
                             : "Stereo (the game mixes in stereo)");
  } else if (deviceChannels >= mModeChannels || mConfig.forceDiscrete) {
    mStreamChannels = mModeChannels;
    std::snprintf(text, sizeof text, "%s: %d discrete channels%s", ModeName(mMode), mModeChannels,
                  deviceChannels < mModeChannels ? " (forced; the device has fewer, SDL downmixes)" : "");
  } else {
    std::snprintf(text, sizeof text,
                  "%s chosen, but the output device reports %d channels: stereo fallback (the WAV capture keeps %d "
                  "channels)",
                  ModeName(mMode), deviceChannels, mModeChannels);
  }
  std::snprintf(mText, sizeof mText, "%s", text);
  std::string error;
  if (!mSink->open(mStreamChannels, mRate, error)) {
    std::fprintf(stderr, "[port] audio: no audio device: %s\n", error.c_str());
    std::snprintf(mText, sizeof mText, "No audio device: %s", error.c_str());
    return;
  }
  // A muted stream still consumes its queue, so the fill level keeps steering the DMA period as it
  // does with sound.
  if (mConfig.mute) mSink->set_gain(0.0f);
  mSink->resume();
  std::fprintf(stderr, "[port] audio: SDL output %s, device %d Hz %d ch, %d-frame buffer; game rate %u Hz, stream %d ch\n",
               mSink->driver(), deviceRate, deviceChannels, bufferFrames, mRate, mStreamChannels);
  std::fprintf(stderr, "[port] audio: output mode: %s\n", mText);
}

void AudioOutput::writeCapture(const std::int16_t* stereo, const std::int16_t* six, std::uint32_t frames,
                               int modeChannels) {
  if (mCapture == nullptr) return;
  const int channels = mCaptureChannels;
  // Borrows the widening buffer that push_buffer fills again for the stream afterwards; the
  // capture must therefore be written out before that.
  std::int16_t* out = mWide.get();
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::int16_t* o = out + std::size_t{i} * channels;
    // A stereo file always takes the DAC's stereo mix, even after a switch to a surround mode.
    // `six` is read only when the current mode has more than 2 channels, because push_buffer
    // leaves it unfilled otherwise.
    if (channels == 2) {
      o[0] = stereo[2 * i];
      o[1] = stereo[2 * i + 1];
    } else if (modeChannels > 2) {
      expand_frame(six + std::size_t{i} * 6, channels, o);
    } else {
      // A wide file recorded while the mode is back at 2 channels keeps its layout: the sound goes
      // to the front pair and the rest is silent.
      std::memset(o, 0, sizeof(std::int16_t) * channels);
      o[0] = stereo[2 * i];
      o[1] = stereo[2 * i + 1];
    }
  }
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels) * 2;
  const std::uint32_t bytes = frames * frameBytes;
  // Added in 64 bits, since a 32-bit sum could wrap past the limit and pass the test. A buffer
  // that does not fit is left out whole.
  if (mCaptureBytes + std::uint64_t{bytes} > mConfig.captureLimit) {
    std::fprintf(stderr, "[port] audio: capture %s stopped after %u bytes: a WAV file holds at most %llu\n",
                 mConfig.wavPath.c_str(), mCaptureBytes, static_cast<unsigned long long>(mConfig.captureLimit));
    endCapture();
    return;
  }
  // The file is unbuffered, so what fwrite reports is what reached the file; the header counts
  // whole frames of it only.
  const std::size_t written = std::fwrite(out, 1, bytes, mCapture);
  // Rounds a short write down to whole frames: with 6 channels a frame is 12 bytes, so 100 bytes
  // written count as 8 frames, or 96 bytes.
  const std::uint32_t kept = static_cast<std::uint32_t>(written) / frameBytes;
  mCaptureBytes += kept * frameBytes;
  mCaptureFrames += kept;
  if (written != bytes) {
    std::fprintf(stderr, "[port] audio: capture %s stopped after %u bytes: writing failed (%s)\n",
                 mConfig.wavPath.c_str(), mCaptureBytes, std::strerror(errno));
    endCapture();
    return;
  }
  // Renewing the sizes every 64 writes keeps the file playable if the process dies without closing
  // it; at most the last 63 buffers are then missing from the header.
  if (++mCaptureWrites % 64 == 0) writeHeader(true);
}

void AudioOutput::endCapture() {
  if (mCapture == nullptr) return;
  writeHeader(true);
  std::fclose(mCapture);
  // The null pointer makes later writes and closes do nothing. The frame count and rate are kept,
  // so capture_seconds still answers after the end.
  mCapture = nullptr;
}

// Takes no lock and does not wait, so a tap that is already running may finish after this returns.
void set_mix_tap(MixTap tap) { g_mix_tap.store(tap, std::memory_order_release); }

void AudioOutput::push_buffer(const std::uint32_t* dac, std::uint32_t frames, std::uint32_t rate) {
  if (dac == nullptr || frames == 0 || frames > kMaxOutputFrames) return;
  std::lock_guard<std::mutex> guard(mLock);
  if (mStopped) return;
  // The first buffer starts the output, because the game's rate is known only from here on.
  if (!mStarted) start(rate);
  if (mReopen && mSubsystemUp) {
    mReopen = false;
    openStream();
  }
  std::int16_t* stereo = mStereo.get();
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Each DAC word holds left in its high half and right in its low half: 0x0001FFFF gives left 1
    // and right -1.
    stereo[2 * i] = static_cast<std::int16_t>(dac[i] >> 16);
    stereo[2 * i + 1] = static_cast<std::int16_t>(dac[i] & 0xFFFF);
  }
  // Runs with the output lock held, so a tap must not call back into this object, and its time
  // delays every other caller.
  if (MixTap tap = g_mix_tap.load(std::memory_order_acquire)) tap(stereo, frames, rate);
  std::int16_t* six = mSix.get();
  if (mModeChannels > 2) {
    std::shared_lock<std::shared_mutex> slots(mSlotLock);
    const DacSlot* found = nullptr;
    for (int s = 0; s < 4; ++s) {
      // A slot mixed for fewer frames than are now asked for does not count, since its remaining
      // samples would be stale.
      if (mSlots[s].key == dac && mSlots[s].frames >= frames) found = &mSlots[s];
    }
    if (found != nullptr) {
      std::memcpy(six, found->samples, sizeof(std::int16_t) * 6 * frames);
    } else {
      // With no matching slot, for example just after a switch to surround, the stereo sound plays
      // from the front pair.
      for (std::uint32_t i = 0; i < frames; ++i) {
        std::int16_t* o = six + std::size_t{i} * 6;
        o[0] = stereo[2 * i];
        o[1] = stereo[2 * i + 1];
        o[2] = o[3] = o[4] = o[5] = 0;
      }
    }
  }
  writeCapture(stereo, six, frames, mModeChannels);
  ++mBuffers;
  if (mSink->is_open()) {
    // Bytes to frames of the open stream, at 2 bytes per sample. This is the level before the
    // current buffer is added.
    int queued = mSink->queued_bytes() / (mStreamChannels * 2);
    // An empty queue is normal while the stream fills, so the first 16 buffers are not counted as
    // underruns.
    if (queued == 0 && mBuffers > 16) ++mUnderruns;
    // More than a quarter second waiting, 8000 frames at 32000 Hz, is thrown away at once; the
    // small period correction would take too long to work off that much delay.
    if (queued > static_cast<int>(rate / 4)) {
      mSink->clear();
      ++mDrops;
      queued = 0;
    }
    if (mStreamChannels == 2) {
      mSink->put(stereo, static_cast<int>(frames * 4));
    } else {
      std::int16_t* wide = mWide.get();
      for (std::uint32_t i = 0; i < frames; ++i) {
        expand_frame(six + std::size_t{i} * 6, mStreamChannels, wide + std::size_t{i} * mStreamChannels);
      }
      mSink->put(wide, static_cast<int>(frames * static_cast<std::uint32_t>(mStreamChannels) * 2));
    }
    mQueueLevel = static_cast<std::int32_t>(frames) + queued;
    if (mConfig.log && mBuffers % 600 == 0) {
      std::fprintf(stderr, "[port] audio: %llu buffers, queue %d frames, %u underruns, %u drops (%d ch)\n",
                   static_cast<unsigned long long>(mBuffers), mQueueLevel, mUnderruns, mDrops, mStreamChannels);
    }
  }
}

std::int64_t AudioOutput::adjust_rate(std::int64_t p) {
  std::int32_t level;
  std::uint32_t rate;
  {
    std::lock_guard<std::mutex> guard(mLock);
    level = mQueueLevel;
    rate = mRate;
  }
  // Negative means that nothing has been queued yet or that the output was stopped, so the period
  // stays nominal.
  if (level < 0) return p;
  // Aims at 52 ms of queued sound, which is 1664 frames at 32000 Hz.
  const std::int64_t target = std::int64_t{rate} * 52 / 1000;
  const double x = std::clamp(static_cast<double>(level - target) / static_cast<double>(target), -1.0, 1.0);
  // Rounds to whole steps from -4 to 4, each half a percent of the period. At 2496 frames x is 0.5
  // and n is 2, so the period grows by 1% and the queue drains; an empty queue gives -4, a period
  // 2% shorter.
  const auto n = static_cast<std::int64_t>(4.0 * x + (x < 0 ? -0.5 : 0.5));
  return p + p * n / 200;
}

double AudioOutput::capture_seconds() {
  std::lock_guard<std::mutex> guard(mLock);
  // No capture was ever opened, so there is no rate to divide by.
  if (mCaptureRate == 0) return 0.0;
  return static_cast<double>(mCaptureFrames) / mCaptureRate;
}

void AudioOutput::close_capture() {
  std::lock_guard<std::mutex> guard(mLock);
  endCapture();
}

void AudioOutput::stop() {
  std::lock_guard<std::mutex> guard(mLock);
  // With the lock held, a buffer in progress finishes first and later ones return before they
  // reach the sink, which is shut down below.
  mStopped = true;
  endCapture();
  mSink->shut_down();
  mSubsystemUp = false;
  mReopen = false;
  // Makes adjust_rate return the nominal period again instead of steering by the last level.
  mQueueLevel = -1;
}

AudioOutput::Counters AudioOutput::counters() {
  std::lock_guard<std::mutex> guard(mLock);
  return {mBuffers, mUnderruns, mDrops, mQueueLevel, mStreamChannels};
}

}  // namespace port::audio
