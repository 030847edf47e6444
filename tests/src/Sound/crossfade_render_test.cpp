// A stage's music cross-fade heard at the output: the sound object plays two held tones from a
// synthetic data set, one per music slot, the cube music area of a stage walks the hero into a box
// and out again, and the engine's sequencer, channels and DSP voices and the DSP mixer emulation
// render every frame to a WAV file. Each tone's level per 100 ms window of the file must follow the
// cross-fade ladder. The audio kernel starts once per process: this program holds one test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/Player/TestPlayer.h"
#include "Sound/Bgm.h"
#include "Sound/MusicArea.h"
#include "Sound/RSound.h"
#include "StandIn/StandIns.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "port/console/aram/ar.h"
#include "tests/libs/Zorvane/Zsound/fake_disc.h"
#include "tests/platform/test_support.h"
#include "tests/src/Sound/scoped_cubes.h"
#include "tools/fixtures/audio/audio_fixtures.h"
#include "tools/fixtures/audio/interface_fixtures.h"

namespace {

constexpr std::uint32_t kRate = 32000;
constexpr std::uint32_t kDspFramesPerGameFrame = 2;  // a game frame of 1120 samples (35 ms)
constexpr std::uint32_t kGameFrameSamples = kDspFramesPerGameFrame * kDspFrameSamples;
constexpr std::uint32_t kWindow = kRate / 10;  // 100 ms
constexpr std::size_t kPathLatencyFrames = 1;

// The ladder as the stage music areas define it.
float Threshold(int i) { return static_cast<float>(i + 1) / 19.0f; }
constexpr float kVolumes[18] = {0.0f,      0.0f,      0.030207f, 0.063591f, 0.100485f, 0.14126f,
                                0.186324f, 0.236126f, 0.291167f, 0.351996f, 0.419223f, 0.49352f,
                                0.57563f,  0.666377f, 0.766667f, 0.877505f, 1.0f,      1.0f};

port::audio::DspMixerCore* gMixer = nullptr;
void NoYield(std::uint8_t, std::uint32_t, std::uint32_t) {}
std::int32_t MixSubframe() {
  if (gMixer != nullptr) gMixer->mix_subframe(dspActiveMask());
  return 0;
}
void NoDma(void*, std::uint32_t) {}
const DspFrameIo kRenderIo{NoYield, MixSubframe, NoDma};

alignas(32) DspVoiceBlock gBlocks[64];
alignas(32) DspFxDescriptor gFx[4];

// The sound object over the data set, made once: the audio kernel starts once per process.
RSound* StartSound(const fixtures::audio::MusicTones& tones) {
  static RSound* const made = [&] {
    ZCOExpHeap::buildRootHeap(1, false);
    AREnsureMemory();
    dspSetFrameIo(&kRenderIo);
    audioDiscSetIo(&zsound_test::kFakeIo);
    for (const auto& [name, bytes] : tones.files) zsound_test::gDisc.add("/" + name, bytes);
    ::testing::internal::CaptureStdout();
    auto* sound = new RSound(ZCOHeap::rootHeap(), nullptr, 0xF40000, nullptr, 0, nullptr, 0);
    ::testing::internal::GetCapturedStdout();
    setSoundOutputMode(1);  // stereo, as the application sets it for a stereo console setting
    dspAttachBlocks(gBlocks, gFx);
    dspInitHandles();
    dacInit();  // also the sine curves of the channels' pan and send
    dspSetSubframesPerUpdate(1);
    channelsInit();
    voiceQueueInit(32);
    return sound;
  }();
  return made;
}

// The output of the frames rendered so far, interleaved stereo.
struct Render {
  std::vector<std::int16_t> samples;
  void gameFrame(RSound* sound) {
    sound->update();
    std::int16_t left[kDspFrameSamples], right[kDspFrameSamples];
    for (std::uint32_t f = 0; f < kDspFramesPerGameFrame; ++f) {
      gMixer->reset(7, left, right, dspOutputLevel());
      setSubframesLeft(7);
      for (int s = 0; s < 7; ++s) dspFrameUpdate();
      for (std::uint32_t k = 0; k < kDspFrameSamples; ++k) {
        samples.push_back(left[k]);
        samples.push_back(right[k]);
      }
    }
  }
};

std::vector<std::int16_t> ReadWavLeft(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> left;
  if (b.size() < 44 || std::memcmp(b.data() + 36, "data", 4) != 0) return left;
  for (std::size_t at = 44; at + 4 <= b.size(); at += 4) left.push_back(static_cast<std::int16_t>(b[at] | b[at + 1] << 8));
  return left;
}

// The amplitude of `hz` in each DSP frame: both tones fill whole periods of a DSP frame, so each
// is seen apart from the other.
std::vector<double> FrameAmplitudes(const std::vector<std::int16_t>& s, double hz) {
  std::vector<double> out;
  for (std::size_t from = 0; from + kDspFrameSamples <= s.size(); from += kDspFrameSamples) {
    double re = 0, im = 0;
    for (std::uint32_t k = 0; k < kDspFrameSamples; ++k) {
      const double w = 2.0 * M_PI * hz * static_cast<double>(k) / kRate;
      re += s[from + k] * std::cos(w);
      im += s[from + k] * std::sin(w);
    }
    out.push_back(2.0 * std::hypot(re, im) / kDspFrameSamples);
  }
  return out;
}

// RMS per 100 ms window of a level given per sample block of `block` samples.
std::vector<double> WindowRms(const std::vector<double>& perBlock, std::uint32_t block, std::size_t from,
                              std::size_t samples) {
  std::vector<double> out;
  for (std::size_t w = from; w + kWindow <= samples; w += kWindow) {
    double sum = 0;
    for (std::size_t t = w; t < w + kWindow; ++t) {
      const double a = perBlock[std::min(t / block, perBlock.size() - 1)];
      sum += a * a;
    }
    out.push_back(std::sqrt(sum / kWindow));
  }
  return out;
}

TEST(StageMusicCrossFade, EachTracksLevelAtTheOutputFollowsTheLadder) {
  const fixtures::audio::MusicTones tones = fixtures::audio::music_tones();
  RSound* sound = StartSound(tones);
  ASSERT_NE(sound, nullptr);
  port::audio::DspMixerCore mixer(port::audio::AramView{static_cast<const std::uint8_t*>(ARHostAddress(0)), kARMemorySize});
  mixer.setup(64, gBlocks, gFx, dspTableWords());
  gMixer = &mixer;
  Render render;
  // The resident wave archive arrives through the audio disc thread (within seconds on a busy machine).
  for (int i = 0; i < 2000 && !sound->isWaveGroupLoaded(0, 0); ++i) {
    render.gameFrame(sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(sound->isWaveGroupLoaded(0, 0));

  // Stage 1's first scenario has a cube music area (threshold 0.22) over slot 0 and slot 1.
  sound_test::ScopedCubeSet cubes(kCubeSoundChange);
  cubes.mSet.mCount = 1;
  cubes.mSet.mCubes[0] = {};
  cubes.mSet.mCubes[0].mSize = {1000, 1000, 1000};
  RSMainProc::selectStageMusic(1, 0);
  RSMainProc::state().mPanFollow = 0;
  RSMusicArea* area = RSMainProc::createMusicAreas(1, 0);
  ASSERT_NE(dynamic_cast<RSMusicAreaCube*>(area), nullptr);
  Vec hero{5000, 0, 0};
  placeTestPlayer(&hero, false);

  ASSERT_NE(RSBgm::startBGM(0x80010001), nullptr);
  ASSERT_NE(RSBgm::startBGM(0x80010002), nullptr);
  for (int i = 0; i < 2000 && (RSBgm::getSlotHandle(0)->getSeqVolume(0) < 0 || RSBgm::getSlotHandle(1)->getSeqVolume(0) < 0);
       ++i) {
    render.gameFrame(sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(RSBgm::getSlotHandle(1)->getSeqVolume(0), 0.0f) << "the music never started";
  // Both at full for a calibration stretch, then slot 1 silent: the hero is outside the box.
  for (int i = 0; i < 20; ++i) render.gameFrame(sound);
  const std::size_t calibrateFrom = render.samples.size() / 2 - 10 * kGameFrameSamples;
  const std::size_t calibrateTo = render.samples.size() / 2;
  RSBgm::setSlotVolume(1, 0.0f, 0, 0);
  for (int i = 0; i < 6; ++i) render.gameFrame(sound);

  // The walk: from the box's side (x = 499) to its middle and back out, 3 units a frame; the
  // closeness rises from 0 to 1 at |x| = 220 and falls again. The expected slot volumes per frame
  // follow the ladder by the value of the previous frame, each change over 2 frames.
  const std::size_t walkFrom = render.samples.size() / 2;
  std::vector<double> expected0, expected1;  // per game frame, after its update
  float blend = 0.0f, target0 = 1.0f, target1 = 0.0f, now0 = 1.0f, now1 = 0.0f, step0 = 0, step1 = 0;
  int framesLeft = 0;
  std::vector<float> path;
  for (float x = 499; x > 0; x -= 3) path.push_back(x);
  for (float x = 0; x < 499; x += 3) path.push_back(x);
  for (float x : path) {
    hero = {x, 0, 0};
    placeTestPlayer(&hero, false);
    area->perform();
    const float m = std::fabs(x) / 1000.0f;
    const float q = 0.22f > m ? 1.0f : (0.5f - m) / (0.5f - 0.22f);
    int i = 0;
    while (i < 18 && !(Threshold(i) >= blend && Threshold(i) != q)) ++i;
    if (i >= 1 && i <= 16) {
      target0 = kVolumes[17 - i];
      target1 = kVolumes[i];
      step0 = (target0 - now0) / 2;
      step1 = (target1 - now1) / 2;
      framesLeft = 2;
    }
    blend = q;
    render.gameFrame(sound);
    if (framesLeft > 0) {
      now0 = --framesLeft == 0 ? target0 : now0 + step0;
      now1 = framesLeft == 0 ? target1 : now1 + step1;
    }
    expected0.push_back(now0);
    expected1.push_back(now1);
  }
  // A handle's value reaches the tracks, and so the voices, on the audio update after the game
  // frame that set it.
  for (std::vector<double>* e : {&expected0, &expected1}) {
    e->insert(e->begin(), kPathLatencyFrames, e->front());
    e->resize(e->size() - kPathLatencyFrames);
  }
  for (int i = 0; i < 4; ++i) render.gameFrame(sound);
  gMixer = nullptr;
  placeTestPlayer(nullptr, false);
  RSBgm::stopSlots(7, 0);

  platform::test::ScratchDir dir;
  const std::string wav = dir / "crossfade.wav";
  ASSERT_TRUE(fixtures::audio::write_wav(wav, 2, kRate, render.samples));
  const std::vector<std::int16_t> left = ReadWavLeft(wav);
  ASSERT_EQ(left.size(), render.samples.size() / 2);
  EXPECT_LT(*std::max_element(left.begin(), left.end()), 32767) << "the mix clips";

  struct Track {
    double hz;
    const std::vector<double>* expected;
  } tracks[] = {{tones.highHz, &expected0}, {tones.lowHz, &expected1}};
  // Windows whose expected level lies below -24 dB of the track's full level (the ladder's two
  // lowest steps, where the voices' own volume ramps weigh most) are not compared.
  constexpr double kFloorDb = -24.0;
  for (const Track& t : tracks) {
    const std::vector<double> amplitude = FrameAmplitudes(left, t.hz);
    double full = 0;
    for (std::size_t k = calibrateFrom / kDspFrameSamples; k < calibrateTo / kDspFrameSamples; ++k) full += amplitude[k];
    full /= static_cast<double>((calibrateTo - calibrateFrom) / kDspFrameSamples);
    ASSERT_GT(full, 100.0) << t.hz << " Hz does not sound";
    std::vector<double> measuredBlocks(amplitude.begin() + static_cast<std::ptrdiff_t>(walkFrom / kDspFrameSamples),
                                       amplitude.end());
    const std::size_t walkSamples = t.expected->size() * kGameFrameSamples;
    const std::vector<double> measured = WindowRms(measuredBlocks, kDspFrameSamples, 0, walkSamples);
    const std::vector<double> want = WindowRms(*t.expected, kGameFrameSamples, 0, walkSamples);
    ASSERT_EQ(measured.size(), want.size());
    int compared = 0;
    for (std::size_t w = 0; w < want.size(); ++w) {
      const double wantDb = 20 * std::log10(std::max(want[w], 1e-9));
      if (wantDb < kFloorDb) continue;
      const double gotDb = 20 * std::log10(std::max(measured[w] / full, 1e-9));
      EXPECT_NEAR(gotDb, wantDb, 1.0) << t.hz << " Hz, window " << w << " (" << w * 100 << " ms into the walk)";
      ++compared;
    }
    EXPECT_GT(compared, static_cast<int>(want.size()) / 3) << t.hz << " Hz";
  }
}

}  // namespace
