// Runs the real kvr_port headless on the synthetic game disc with a small audio data set added, the
// game's sound test starting the same sound effect twice (the game's sound object plays no streams):
// both copies must reach the WAV capture, apart as their calls are. And the music and effects
// volume settings heard in that capture.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/sound_test_list.h"
#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/audio/interface_fixtures.h"
#include "tools/fixtures/disc/disc_fixtures.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;

struct Capture {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::vector<float> left;  // the first channel, -1..1
};

// The capture's header sizes stay 0 until the program closes the file: the samples run to its end.
bool read_wav(const std::string& path, Capture& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0) {
    error = path + ": no WAV header (" + std::to_string(b.size()) + " bytes)";
    return false;
  }
  out.channels = static_cast<std::uint16_t>(b[22] | b[23] << 8);
  out.rate = static_cast<std::uint32_t>(b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24);
  if (out.channels == 0) {
    error = path + ": 0 channels";
    return false;
  }
  const std::size_t frame = 2u * out.channels;
  for (std::size_t at = 44; at + frame <= b.size(); at += frame) {
    out.left.push_back(static_cast<float>(static_cast<std::int16_t>(b[at] | b[at + 1] << 8)) / 32768.0f);
  }
  return true;
}

// The amplitude of `hz` in samples [from, from + n) (Goertzel).
double tone_level(const std::vector<float>& s, std::size_t from, std::size_t n, double hz, double rate) {
  const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
  double a = 0.0, b = 0.0;
  for (std::size_t i = from; i < from + n; ++i) {
    const double c = s[i] + k * a - b;
    b = a;
    a = c;
  }
  return std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) * 2.0 / static_cast<double>(n);
}

// The windows (of 1/20 s) in which `hz` starts to sound after at least four windows without it (a
// window dropped under load inside a tone is no new start).
std::vector<long> onsets_of(const Capture& c, double hz) {
  const std::size_t n = c.rate / 20;
  std::vector<long> onsets;
  int silent = 4;
  for (std::size_t from = 0; from + n <= c.left.size(); from += n) {
    const bool now = tone_level(c.left, from, n, hz, c.rate) > 0.005;
    if (now && silent >= 4) onsets.push_back(static_cast<long>(from / n));
    silent = now ? 0 : silent + 1;
  }
  return onsets;
}

// The samples without the frames the mixing held. A mixing frame the sound thread has not made in
// time (a loaded machine) is played as the last one held at its last sample, and the voices go on
// in the next frame where they stopped: dropping every stretch of 8 or more equal samples but its
// first leaves the tones as the voices made them (a sounding tone of these levels never has such
// a stretch; silence loses its length, which the levels do not need).
std::vector<float> without_held_frames(const std::vector<float>& s) {
  std::vector<float> kept;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t end = i + 1;
    while (end < s.size() && s[end] == s[i]) ++end;
    kept.insert(kept.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end - i >= 8 ? i + 1 : end));
    i = end;
  }
  return kept;
}

// The strongest level of `hz` over the capture's windows of 1/20 s, held frames left out: the
// steady tone, whatever the windows' alignment with its start.
double peak_level(const Capture& c, double hz) {
  const std::size_t n = c.rate / 20;
  const std::vector<float> played = without_held_frames(c.left);
  double peak = 0.0;
  for (std::size_t from = 0; from + n <= played.size(); from += n) peak = std::max(peak, tone_level(played, from, n, hz, c.rate));
  return peak;
}

// The level of the steady tone, held frames left out: the median of the windows at no less than
// 0.3 of the loudest. The volume options reach a voice from the game frame after its sound started,
// so the first window of a tone may be louder, at full level when the volume is halved: the
// windows after it then lie at half the loudest, and a cut at one half kept or dropped them by
// rounding (one full window left, on a loaded machine). The median of the windows is theirs.
double steady_level(const Capture& c, double hz, std::size_t* windows) {
  const std::size_t n = c.rate / 20;
  const std::vector<float> played = without_held_frames(c.left);
  std::vector<double> levels;
  for (std::size_t from = 0; from + n <= played.size(); from += n) {
    levels.push_back(tone_level(played, from, n, hz, c.rate));
  }
  const double peak = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
  std::vector<double> sounding;
  for (double l : levels) {
    if (l >= 0.3 * peak) sounding.push_back(l);
  }
  *windows = sounding.size();
  if (sounding.empty()) return 0.0;
  std::nth_element(sounding.begin(), sounding.begin() + static_cast<long>(sounding.size() / 2), sounding.end());
  return sounding[sounding.size() / 2];
}

const fixtures::audio::DemoAudio& demo() {
  static const fixtures::audio::DemoAudio audio = fixtures::audio::demo_audio(2.0);
  return audio;
}

std::string write_disc(const ScratchDir& dir) {
  kvr::fixtures::GameDiscOptions options;
  for (const auto& [name, bytes] : demo().files) {
    options.extraFiles.push_back({name, bytes});
    // The game takes its init data from the boot archive's copy.
    if (name == "AudioRes/rSound.aaf") options.bootSoundData = bytes;
  }
  const std::string disc = dir / "audio.iso";
  fixtures::disc::write_file(disc, fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  return disc;
}

struct ProgramRun {
  int status = 0;    // the exit code
  std::string text;  // the game's reports (stdout), then the PC layer's (stderr)
  std::string wav;
};

// Whether the capture holds `tones` tones, the last sounded and fallen silent for four windows of
// 1/20 s, the second (with two) at least 16 windows after the first (the mixing holds no tone apart
// in pieces that far). The capture is read as it grows.
bool tones_mixed(const std::string& wav, std::size_t tones) {
  Capture c;
  std::string error;
  if (!read_wav(wav, c, error) || c.rate == 0) return false;
  const std::vector<long> onsets = onsets_of(c, demo().effectHz);
  if (onsets.empty() || (tones > 1 && onsets.back() - onsets.front() < 16)) return false;
  const std::size_t n = c.rate / 20, windows = c.left.size() / n;
  if (windows < static_cast<std::size_t>(onsets.back()) + 5) return false;
  for (std::size_t w = windows - 4; w < windows; ++w) {
    if (tone_level(c.left, w * n, n, demo().effectHz, c.rate) > 0.005) return false;
  }
  return true;
}

// The frame counts the program has logged (one every 600 frames).
std::size_t frame_counts(const std::string& err) {
  std::size_t n = 0;
  for (std::size_t at = err.find("[port] frame "); at != std::string::npos; at = err.find("[port] frame ", at + 1)) ++n;
  return n;
}

// The program with the sound test's calls `se_test` and the settings file `settings` (none when
// empty), sent straight into the title area (no opening movie), until it is there and the capture
// holds the `tones` tones the calls start, mixed whole however far the mixing lags behind the game;
// then it is ended as when its window is closed (the signal becomes SDL's quit).
ProgramRun run_program(const ScratchDir& dir, const std::string& disc, const std::string& name, const std::string& se_test,
                       const std::string& settings, std::size_t tones) {
  ProgramRun r;
  r.wav = dir / (name + ".wav");
  // The audio output on, through SDL's dummy driver, whatever the test's shell says.
  std::vector<std::string> env = {"KVR_PORT_WARP=15", "KVR_PORT_NULLGFX=1", "KVR_PORT_AUDIO=1", "SDL_AUDIO_DRIVER=dummy",
                                  "KVR_PORT_WAV=" + r.wav, "KVR_PORT_SE_TEST=" + se_test};
  if (!settings.empty()) {
    const std::string ini = dir / (name + ".ini");
    std::ofstream(ini) << settings;
    env.push_back("KVR_PORT_SETTINGS=" + ini);
  }
  game_process::GameProcess game(dir, env, disc);
  // A run whose tones never come whole ends two of the program's frame counts (600 frames apart)
  // after it logged the last call, not at the wait's hang guard.
  const std::string lastCall =
      "[port] SE test: call " + std::to_string(port::sound::parse_sound_test(se_test).back().call) + ",";
  std::size_t countsAtCall = std::string::npos;
  bool done = false;
  game.wait_until([&] {
    const std::string err = game.err();
    const std::size_t counts = frame_counts(err);
    if (countsAtCall == std::string::npos && (err + game.out()).find(lastCall) != std::string::npos) countsAtCall = counts;
    done = game.out().find("TApplication state 5") != std::string::npos && tones_mixed(r.wav, tones);
    return done || (countsAtCall != std::string::npos && counts >= countsAtCall + 2);
  });
  if (game.running()) kill(game.pid(), SIGTERM);
  r.status = game.wait_exit();
  r.text = game.out() + game.err();
  if (!done) ADD_FAILURE() << name << ": the capture never held " << tones << " tone(s) mixed whole";
  return r;
}

// No movie played: the opening's movie ends by stopping every sound, and on a loaded machine the
// mixing lags behind the game, so it may cut a tone before the mix has made it whole.
void expect_no_movie(const std::string& text) { EXPECT_EQ(std::string::npos, text.find("THP open")) << text; }

TEST(KvrPortAudioRun, TwoSoundEffectsFromTheDiscReachTheWavCaptureApart) {
  ScratchDir dir;
  const fixtures::audio::DemoAudio& audio = demo();
  const std::string disc = write_disc(dir);

  // The effect at the sound test's second call and again at its 62nd.
  const ProgramRun run = run_program(dir, disc, "out", "2:0,62:0", "", 2);
  const std::string& stderr_text = run.text;
  ASSERT_EQ(0, run.status) << stderr_text;
  for (const char* line : {"[port] audio: recording to ", "[port] SE test: call 2, sound 00000000\n",
                           "[port] SE test: call 62, sound 00000000\n"}) {
    EXPECT_NE(std::string::npos, stderr_text.find(line)) << line << "\n" << stderr_text;
  }
  expect_no_movie(stderr_text);

  Capture capture;
  std::string error;
  ASSERT_TRUE(read_wav(run.wav, capture, error)) << error << "\n" << stderr_text;
  ASSERT_GT(capture.rate, 0u);
  // The half-second tone twice, its second start 60 game frames (a second or more: a loaded machine
  // runs the frames slower than the audio) after the first. A loaded machine may also drop a stretch
  // inside a tone, which shows as one more start.
  const std::vector<long> onsets = onsets_of(capture, audio.effectHz);
  ASSERT_GE(onsets.size(), 2u) << "in " << capture.left.size() << " frames\n" << stderr_text;
  EXPECT_GE(onsets.back() - onsets.front(), 16) << stderr_text;
}

// The sound started with id 0 takes the music volume (no sound on record for its voice gives the
// same). The capture runs at the audio DMA's pace, not the game's frames, so the two runs' samples
// do not line up; the steady tone's level does: a window of 1/20 s holds 22 whole periods of the
// 440 Hz tone, and the factor's truncation costs under one step of 32768 per sample; 3 % of the
// ratio is far above both and far below any other factor.
TEST(KvrPortAudioRun, MusicVolumeFiftyHalvesTheToneInTheWavCapture) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  double levels[2] = {};
  const int percents[2] = {100, 50};
  for (int k = 0; k < 2; ++k) {
    const std::string name = "music" + std::to_string(percents[k]);
    const ProgramRun run =
        run_program(dir, disc, name, "2:0", "[qol]\nvolume_music = " + std::to_string(percents[k]) + "\n", 1);
    ASSERT_EQ(0, run.status) << run.text;
    ASSERT_NE(std::string::npos, run.text.find("[port] SE test: call 2, sound 00000000\n")) << run.text;
    expect_no_movie(run.text);
    Capture capture;
    std::string error;
    ASSERT_TRUE(read_wav(run.wav, capture, error)) << error << "\n" << run.text;
    levels[k] = peak_level(capture, demo().effectHz);
  }
  ASSERT_GT(levels[0], 0.02) << "the tone at full volume";
  EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.015) << levels[1] << " against " << levels[0];
}

// Sound effect 0x0001 is an effect by its id (neither 0, the music's, nor in a voice range): the
// effects volume scales it and the music volume leaves it alone. Both need its voice traced to the
// sound through the effect's sequence track.
TEST(KvrPortAudioRun, EffectsVolumeFiftyHalvesAnEffectAndMusicVolumeFiftyLeavesIt) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  struct Run {
    const char* name;
    const char* settings;
    double ratio;
  } runs[] = {{"full", "", 1.0},
              {"sfx50", "[qol]\nvolume_sfx = 50\n", 0.5},
              {"music50", "[qol]\nvolume_music = 50\n", 1.0}};
  double levels[3] = {};
  for (int k = 0; k < 3; ++k) {
    const ProgramRun run = run_program(dir, disc, runs[k].name, "2:1", runs[k].settings, 1);
    ASSERT_EQ(0, run.status) << run.text;
    ASSERT_NE(std::string::npos, run.text.find("[port] SE test: call 2, sound 00000001\n")) << run.text;
    expect_no_movie(run.text);
    Capture capture;
    std::string error;
    ASSERT_TRUE(read_wav(run.wav, capture, error)) << error << "\n" << run.text;
    std::size_t windows = 0;
    levels[k] = steady_level(capture, demo().effectHz, &windows);
    EXPECT_GE(windows, 3u) << runs[k].name << ": windows of the steady tone";
  }
  ASSERT_GT(levels[0], 0.02) << "the tone at full volume";
  for (int k = 1; k < 3; ++k) {
    EXPECT_NEAR(levels[k] / levels[0], runs[k].ratio, 0.015) << runs[k].name << ": " << levels[k] << " against "
                                                             << levels[0];
  }
}

TEST(KvrPortAudioRun, TheSoundTestListStopsAtTheFirstEntryWithoutAValidCallAndId) {
  using port::sound::parse_sound_test;
  struct Case {
    const char* text;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  } cases[] = {
      {"3:1803@500;90,5:80010001", {{3, 0x1803}, {5, 0x80010001}}},
      {"2:0,62:C0000000", {{2, 0}, {62, 0xC0000000}}},
      {"sound:1803", {}},
      {"4:10,x:20,6:30", {{4, 0x10}}},
      {"7", {}},
      {"", {}},
      {"4:10,5:,6:30", {{4, 0x10}}},
      {"4:10,5:zz", {{4, 0x10}}},
      {"4:10,4294967297:5", {{4, 0x10}}},
      {"4:10,-1:5", {{4, 0x10}}},
      {"4:10,6:1FFFFFFFF", {{4, 0x10}}},
      {"4:10,6:-1", {{4, 0x10}}},
      {"4294967295:FFFFFFFF", {{0xFFFFFFFF, 0xFFFFFFFF}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const auto& e : parse_sound_test(c.text)) got.emplace_back(e.call, e.id);
    EXPECT_EQ(got, c.entries) << "\"" << c.text << "\"";
  }
}

}  // namespace
