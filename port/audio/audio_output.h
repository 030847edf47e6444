// The PC's audio output: each finished DAC buffer of the audio DMA is converted, widened to 5.1 or
// 7.1 for a surround output mode, written to an optional WAV capture and queued on an SDL3 stream
// whose fill level steers the DMA period.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace port::audio {

// Receives every mixed stereo buffer the output queues (the bug-report recorder); null removes it.
using MixTap = void (*)(const std::int16_t* stereo, std::uint32_t frames, std::uint32_t rate);
void set_mix_tap(MixTap tap);


// What the output needs of SDL3's audio (the program's) or of a recorder (tests).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Brings up the audio subsystem; false with the reason.
  virtual bool init(std::string& error) = 0;
  // The default playback device's format.
  virtual void device_format(int& rate, int& channels, int& bufferFrames) = 0;
  // Opens a stream of 16-bit little-endian samples on the default playback device (replacing an
  // open one); false with the reason.
  virtual bool open(int channels, std::uint32_t rate, std::string& error) = 0;
  virtual bool is_open() const = 0;
  virtual int queued_bytes() = 0;
  virtual void clear() = 0;
  virtual void put(const void* data, int bytes) = 0;
  virtual void set_gain(float gain) = 0;
  virtual void resume() = 0;
  virtual const char* driver() = 0;
  // Closes the stream and the audio subsystem while SDL is still up; nothing is opened again.
  virtual void shut_down() {}
};
std::unique_ptr<OutputSink> make_sdl_output_sink();

// Sound bytes a WAV capture holds at most: the RIFF size (data + 36) must fit its 32 bits.
inline constexpr std::uint64_t kWavDataLimit = 0xFFFFFFFFull - 36;

// The switches of the output, read once from the environment by the process-wide output.
struct OutputConfig {
  std::string wavPath;        // KVR_PORT_WAV
  bool disabled = false;      // KVR_PORT_AUDIO starting with '0'
  bool mute = false;          // KVR_PORT_AUDIO_MUTE
  bool forceDiscrete = false;  // KVR_PORT_AUDIO_FORCE_MC
  bool log = false;           // KVR_PORT_AUDIO_LOG
  std::uint64_t captureLimit = kWavDataLimit;  // lowered by tests
};
OutputConfig output_config_from_environment();

inline constexpr std::uint32_t kMaxOutputFrames = 4096;

class AudioOutput {
 public:
  AudioOutput(std::unique_ptr<OutputSink> sink, OutputConfig config);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // 0 stereo, 1 original, 2 5.1, 3 7.1; anything else is original. Returns whether the engine
  // should re-apply its sound mode.
  bool set_output_mode(std::int32_t mode);
  std::string mode_text();
  int output_channels();
  std::int32_t map_sound_mode(std::int32_t gameMode);

  // The DAC mixer's copy of each buffer: `six` is what the DSP rendered in six channels for this
  // DSP frame (null for none) with `sixCapacity` frames.
  void mix_mode(const std::int16_t* dspLeft, const std::int16_t* dspRight, const std::uint32_t* dac,
                std::uint32_t frames, const std::int16_t* six, std::uint32_t sixCapacity);
  void push_buffer(const std::uint32_t* dac, std::uint32_t frames, std::uint32_t rate);
  std::int64_t adjust_rate(std::int64_t periodNs);
  double capture_seconds();
  // Final header sizes and close (at exit for the process-wide output).
  void close_capture();
  // Ends the capture and shuts the sink down before the program quits SDL: the audio DMA's timer
  // runs on until the process ends, and its later buffers are dropped.
  void stop();

  struct Counters {
    std::uint64_t buffers;
    std::uint32_t underruns;
    std::uint32_t drops;
    std::int32_t queueLevel;
    int streamChannels;
  };
  Counters counters();

 private:
  void start(std::uint32_t rate);
  void openStream();
  void writeHeader(bool sizesOnly);
  void writeCapture(const std::int16_t* stereo, const std::int16_t* six, std::uint32_t frames, int modeChannels);
  // Final header sizes and close; the capture stays stopped.
  void endCapture();

  std::unique_ptr<OutputSink> mSink;
  OutputConfig mConfig;

  // The output lock guards everything below up to the multichannel slots.
  std::mutex mLock;
  int mMode = 1;
  int mModeChannels = 2;
  // A fixed buffer: a string's allocation may yield the emulated processor while the lock is held.
  char mText[256] = "Original: the game's Sound option (stereo / Pro Logic II matrix)";
  bool mStarted = false;
  bool mStopped = false;
  bool mSubsystemUp = false;
  bool mReopen = false;
  std::uint32_t mRate = 32000;
  int mStreamChannels = 2;
  std::uint64_t mBuffers = 0;
  std::uint32_t mUnderruns = 0;
  std::uint32_t mDrops = 0;
  std::int32_t mQueueLevel = -1;
  std::unique_ptr<std::int16_t[]> mStereo;
  std::unique_ptr<std::int16_t[]> mSix;
  std::unique_ptr<std::int16_t[]> mWide;
  std::FILE* mCapture = nullptr;
  int mCaptureChannels = 0;
  std::uint32_t mCaptureRate = 0;
  std::uint32_t mCaptureBytes = 0;
  std::uint64_t mCaptureFrames = 0;
  std::uint32_t mCaptureWrites = 0;

  // Written by mix_mode on the audio thread, read by push_buffer on the timer thread.
  struct DacSlot {
    const std::uint32_t* key = nullptr;
    std::uint32_t frames = 0;
    std::int16_t samples[kMaxOutputFrames * 6];
  };
  std::shared_mutex mSlotLock;
  std::unique_ptr<DacSlot[]> mSlots;
  int mSlotIndex = 0;
};

// Six-channel frame to the stream's channels: 6 unchanged; 8 adds the rear pair at 23170/32768
// as back and side pairs.
void expand_frame(const std::int16_t* six, int channels, std::int16_t* out);

}  // namespace port::audio
