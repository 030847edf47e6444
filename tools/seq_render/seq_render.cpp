// The render: engine set-up, the demo song and the frame loop.
#include "tools/seq_render/seq_render.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>

#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIWaveSystem.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/bank_fixtures.h"
#include "tools/fixtures/audio/seq_asm.h"

namespace seq_render {

namespace {

using fixtures::audio::Bytes;

// Builds songs in memory and renders them to samples. A `Session` resets the engine's global
// state, loads the bank, copies the wave archive into its own image of audio memory and starts the
// root track. Each `update` runs one engine step, which comes back through `kRenderIo` and
// `sSubframeHook` to `MixSubframe` and so to the mixer. Hook, mixer pointer and engine state are
// shared by the whole process, so sessions must not overlap. `render` sets the mixer pointer only
// once the session is built and clears it before the mixer goes away.
constexpr std::uint32_t kAramSize = 0x100000;
// The wave heap starts above address 0 and gets the remaining 0xF0000 bytes; the session treats an
// attach address of 0 as failure.
constexpr std::uint32_t kWaveAreaBase = 0x10000;

// The one mixer of a render; the DSP mail of each sub-frame reaches it through this pointer.
port::audio::DspMixerCore* sMixer = nullptr;

void (*sSubframeHook)() = nullptr;
void NoYield(std::uint8_t, std::uint32_t, std::uint32_t) {}
std::int32_t Subframe() {
  if (sSubframeHook != nullptr) sSubframeHook();
  return 0;
}
void NoDma(void*, std::uint32_t) {}
const DspFrameIo kRenderIo{NoYield, Subframe, NoDma};

// Tables that live for the process: created once.
bool EngineOnce() {
  // Set only after the last step, so a failed set-up is tried again by the next session. The null
  // checks keep that retry from building the heaps twice.
  static bool ready = false;
  if (ready) return true;
  if (ZCOHeap::rootHeap() == nullptr) ZCOExpHeap::buildRootHeap(1, false);
  if (audioHeap() == nullptr) setupAudioHeap(ZCOExpHeap::create(4u << 20, ZCOHeap::rootHeap(), false));
  if (audioHeap() == nullptr) return false;
  kernelCallbacksInit();
  dspSetFrameIo(&kRenderIo);
  dacInit();
  initBankTables(256);
  initWaveSystemTable(256);
  if (!trackPoolCreate(64, 8)) return false;
  ready = true;
  return true;
}

// One cycle of a sine plus its second and third harmonics. The cast does not saturate, so
// amplitude * (1 + second + third) must stay within 32767; the lead reaches at most 9000 * 1.6 =
// 14400.
std::vector<std::int16_t> Period(int samples, double amplitude, double second, double third) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
  const double w = 2.0 * std::acos(-1.0) / samples;
  for (int k = 0; k < samples; ++k) {
    const double v = std::sin(w * k) + second * std::sin(2 * w * k) + third * std::sin(3 * w * k);
    out[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(amplitude * v));
  }
  return out;
}

}  // namespace

Song demo_song() {
  using namespace fixtures::audio;
  Song song;
  // Wave 0: a bright looping tone, one 64-sample period; played at its own rate it is key 71.
  const std::vector<std::int16_t> lead = Period(64, 9000, 0.4, 0.2);
  // Wave 1: a decaying noise burst.
  std::vector<std::int16_t> noise(3200);
  std::uint32_t x = 1;
  for (std::size_t k = 0; k < noise.size(); ++k) {
    // A fixed seed and unsigned wrap-around give the same noise in every run, which keeps
    // checksums comparable. The upper 16 bits are used because the low bits of such a generator
    // repeat quickly.
    x = x * 1103515245u + 12345u;
    const double decay = std::exp(-static_cast<double>(k) / 500.0);
    noise[k] = static_cast<std::int16_t>(static_cast<double>(static_cast<std::int16_t>(x >> 16)) * 0.5 * decay);
  }
  // Wave 2: a soft bass period in 4-bit ADPCM, 16 periods so the loop starts on a frame.
  std::vector<std::int16_t> bassPcm;
  // 16 periods of 64 samples make the 1024 used as the loop end in `w2`; change them together.
  for (int i = 0; i < 16; ++i) {
    const std::vector<std::int16_t> p = Period(64, 12000, 0.1, 0.0);
    bassPcm.insert(bassPcm.end(), p.begin(), p.end());
  }
  const Adpcm bass = encode_adpcm4(bassPcm);

  const Bytes leadBytes = pcm16_big_endian(lead);
  const Bytes noiseBytes = pcm16_big_endian(noise);
  song.archive = leadBytes;
  const auto noiseAt = static_cast<std::uint32_t>(song.archive.size());
  song.archive.insert(song.archive.end(), noiseBytes.begin(), noiseBytes.end());
  while (song.archive.size() % 32 != 0) song.archive.push_back(0);
  // Taken after padding to a multiple of 32. Here the lead has 128 bytes and the noise 6400, so
  // the bass starts at 6528, already a multiple.
  const auto bassAt = static_cast<std::uint32_t>(song.archive.size());
  song.archive.insert(song.archive.end(), bass.frames.begin(), bass.frames.end());

  // 64 samples per period times the pitch of B4 gives about 31608.5 samples per second, so
  // unshifted playback sounds as key 71.
  const float rateB4 = 64.0f * 493.8833f;
  WaveSpec w0{3, 71, rateB4, 0, static_cast<std::uint32_t>(leadBytes.size()), true, 0, 64, 64};
  WaveSpec w1{3, 60, 32000.0f, noiseAt, static_cast<std::uint32_t>(noiseBytes.size()), false, 0, 0,
              static_cast<std::uint32_t>(noise.size())};
  WaveSpec w2{0, 71, rateB4, bassAt, static_cast<std::uint32_t>(bass.frames.size()), true, 0, 1024, 1024};
  song.waveSystem = wsys({{{"demo.aw", {w0, w1, w2}, {0, 1, 2}}}});

  BankSpec b;
  b.id = 1;
  OscSpec lead_env;
  lead_env.attack = {{0, 6, 32767}, {1, 120, 22000}, {14, 0, 0}};
  lead_env.release = {{0, 90, 0}, {15, 0, 0}};
  OscSpec bass_env;
  bass_env.attack = {{0, 3, 32767}, {14, 0, 0}};
  bass_env.release = {{2, 60, 0}, {15, 0, 0}};
  // Instruments refer to these by position: 0 is the lead's envelope, 1 the bass's.
  b.oscillators = {lead_env, bass_env};
  InstrumentSpec leadIn;
  leadIn.volume = 0.8f;
  leadIn.oscillators = {0, -1};
  leadIn.keys = {{127, {{127, 0, 1.0f, 1.0f}}}};
  SenseSpec soft;
  soft.target = 0;
  soft.source = 1;
  soft.centre = 100;
  soft.low = 0.4f;
  soft.high = 1.1f;
  leadIn.sense[0] = soft;
  InstrumentSpec bassIn;
  bassIn.oscillators = {1, -1};
  bassIn.keys = {{127, {{127, 2, 1.0f, 1.0f}}}};
  b.instruments = {{0, leadIn}, {1, bassIn}};
  PercussionSpec drums;
  // Indices 36 and 42 must match the keys played by the drums track; both entries share the noise
  // wave.
  drums.entries[36].velocities = {{127, 1, 1.0f, 0.5f}};
  drums.entries[36].pan = 64;
  drums.entries[36].release = 300;
  drums.entries[42].velocities = {{127, 1, 0.5f, 2.0f}};
  drums.entries[42].pan = 90;
  drums.entries[42].release = 60;
  b.percussion[0] = drums;
  song.bank = ibnk(b);

  SeqAsm s;
  s.tempo(132).timebase(48);
  s.openChild(0, "lead").openChild(1, "bass").openChild(2, "drums");
  // 528 ticks, or 11 beats of 48, about 5 s at this tempo. This outlasts the longest child, the
  // bass, with 4 * 96 + 96 = 480.
  s.wait(48 * 11).end();

  s.label("lead").bank(1).program(0).param(3, 0.35f).param(2, 0.2f);
  s.loop(2);
  // Six notes of 16 ticks and the 96 ticks on the next line make a pass of 192. Two passes take
  // 384, in step with four bass passes of 96 and eight drum passes of 48.
  for (std::uint8_t key : {72, 76, 79, 84, 79, 76}) s.note(key, 110, 85, 16);
  s.note(74, 100, 90, 24).note(77, 90, 90, 24).note(81, 100, 90, 48);
  s.loopEnd();
  s.note(84, 120, 100, 96, 0);
  s.wait(48).end();

  s.label("bass").bank(1).program(1).transpose(-24).param(3, 0.6f);
  s.loop(4);
  s.note(60, 120, 70, 24).note(60, 100, 50, 24).note(67, 110, 70, 24).note(65, 100, 70, 24);
  s.loopEnd();
  s.note(60, 120, 95, 96).end();

  s.label("drums").bank(1).program(228);
  s.loop(8);
  s.note(36, 127, 100, 24).slotNote(1, 42, 80).wait(12).noteOff(1).slotNote(1, 42, 60).wait(12).noteOff(1);
  s.loopEnd();
  s.note(36, 127, 100, 48).end();
  song.sequence = s.finish();
  return song;
}

// The 64 voices must agree with the count `render` gives to the mixer's `setup`.
struct Session::Blocks {
  DspVoiceBlock voices[64];
  DspFxDescriptor fx[4];
};

// Any failure leaves a message in `mError` and returns early, so callers must check `error()`
// first; after the earliest failure `mBlocks` is still null and `blocks()` would dereference it.
Session::Session(const Song& song, void (*subframe)()) {
  if (!EngineOnce()) {
    mError = "the audio heap could not be set up";
    return;
  }
  sSubframeHook = subframe;
  mBlocks = new Blocks;
  std::memset(static_cast<void*>(mBlocks), 0, sizeof(Blocks));
  dspAttachBlocks(mBlocks->voices, mBlocks->fx);
  dspInitHandles();
  dspSetOutputMode(1);
  dspSetSubframesPerUpdate(1);
  dspSetLevels(0.802f, 1.2f);
  // The same 7 as the updates per frame in `render`; each sub-frame is then 80 of the frame's 560
  // samples.
  setSubframesLeft(7);
  channelsInit();
  voiceQueueInit(32);
  trackPoolReset();
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (SeqTrack* root = rootTrack(i)) rootUnregister(root);
  }
  unloadWaveGroup(0, 0);
  AramBlock::reset(getWaveArea());
  AramBlock::initHeap(getWaveArea(), kWaveAreaBase, kAramSize - kWaveAreaBase, 0);

  // Banks stay in the audio heap for the process, as in the game: the same bank and wave system
  // as the last session's are used again rather than built anew. The engine converts the files
  // in place and keeps the sequence: copies that live with the session.
  static Bytes sLoadedBank, sLoadedSystem;
  if (song.bank != sLoadedBank || song.waveSystem != sLoadedSystem) {
    mBank = song.bank;
    mSystem = song.waveSystem;
    if (!loadWaveSystem(0, mSystem.data(), static_cast<std::uint32_t>(mSystem.size())) ||
        !loadBank(0, mBank.data(), static_cast<std::uint32_t>(mBank.size())) || !setBankWaveSystem(0, 0)) {
      // Forgetting the remembered bank makes the next session load again instead of matching a
      // load that did not complete.
      sLoadedBank.clear();
      mError = "the bank or its wave system did not load";
      return;
    }
    sLoadedBank = song.bank;
    sLoadedSystem = song.waveSystem;
  }
  mSequence = song.sequence;
  const std::uint32_t at = attachWaveGroup(0, 0, static_cast<std::uint32_t>(song.archive.size()));
  // Also guards the copy below, since `mAram` is exactly `kAramSize` bytes long.
  if (at == 0 || at + song.archive.size() > kAramSize) {
    mError = "the wave archive does not fit in audio memory";
    return;
  }
  mAram.assign(kAramSize, 0);
  // Placed at the address the engine assigned, so wave addresses index `mAram` directly. The
  // loaded flag is set by hand afterwards, as no loader runs here.
  std::memcpy(mAram.data() + at, song.archive.data(), song.archive.size());
  *waveGroup(0, 0)->loadedFlag() = static_cast<std::int32_t>(song.archive.size());

  mRoot = trackPoolTake();
  if (mRoot == nullptr || SeqTrack::openRoot(mRoot, mSequence.data(), static_cast<std::uint32_t>(mSequence.size())) < 0 ||
      SeqTrack::start(mRoot) != 1) {
    // A null root makes `ended()` true and keeps the destructor away from the track.
    mRoot = nullptr;
    mError = "the sequence could not be opened";
  }
}

// The track is stopped while the voice blocks are still attached, and the blocks are detached
// before they are deleted, so the engine is not left pointing at freed memory. A track that is
// already free is not touched.
Session::~Session() {
  if (mRoot != nullptr && mRoot->mState != kTrackFree) {
    SeqTrack::requestStop(mRoot);
    SeqTrack::update(mRoot);
  }
  sSubframeHook = nullptr;
  dspAttachBlocks(nullptr, nullptr);
  delete mBlocks;
}

void Session::update() { dspFrameUpdate(); }
bool Session::ended() const { return mRoot == nullptr || mRoot->mState == kTrackFree; }

namespace {
void MixSubframe() {
  if (sMixer != nullptr) sMixer->mix_subframe(dspActiveMask());
}
}  // namespace

Song many_tracks_song(int tracks) {
  using fixtures::audio::SeqAsm;
  Song song = demo_song();
  SeqAsm s;
  s.tempo(120).timebase(48);
  // Opens children 1 to tracks - 1, at most 15. No `end` follows, so the root runs on into "part"
  // and plays it too: 4 tracks means the root and 3 children.
  for (int i = 1; i < tracks && i <= 15; ++i) s.openChild(static_cast<std::uint8_t>(i), "part");
  s.label("part").bank(1).program(0).param(3, 0.5f);
  s.loop(0xFFFF);
  for (std::uint8_t key : {60, 64, 67, 72, 71, 67, 64, 62}) s.note(key, 100, 90, 24);
  s.loopEnd().end();
  song.sequence = s.finish();
  return song;
}

Result render(const Song& song, double seconds) {
  Result result;
  Session session(song, MixSubframe);
  if (!session.error().empty()) {
    result.error = session.error();
    return result;
  }
  port::audio::DspMixerCore mixer(port::audio::AramView{session.aram().data(), kAramSize});
  mixer.setup(64, session.blocks().voices, session.blocks().fx, dspTableWords());
  sMixer = &mixer;
  std::int16_t left[kDspFrameSamples], right[kDspFrameSamples];
  // Rounds to the nearest frame: 12 s gives 685.7, so 686 frames.
  const auto frames = static_cast<std::uint32_t>(seconds * 32000.0 / kDspFrameSamples + 0.5);
  std::uint32_t quietFrames = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    // The mixer writes into `left` and `right` during the seven updates, so they are read only
    // after the inner loop.
    mixer.reset(7, left, right, dspOutputLevel());
    for (int s = 0; s < 7; ++s) session.update();
    ++result.dspFrames;
    for (std::uint32_t k = 0; k < kDspFrameSamples; ++k) {
      result.samples.push_back(left[k]);
      result.samples.push_back(right[k]);
    }
    if (session.ended()) result.sequenceEnded = true;
    // `sequenceEnded` stays set, but any active voice restarts the count. Eight silent frames,
    // 0.14 s, must pass in a row before the render stops early.
    quietFrames = result.sequenceEnded && dspActiveMask() == 0 ? quietFrames + 1 : 0;
    if (quietFrames >= 8) break;
  }
  sMixer = nullptr;
  return result;
}

std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::uint64_t write_wav(const std::string& path, const std::vector<std::int16_t>& samples) {
  if (!fixtures::audio::write_wav(path, 2, 32000, samples)) return 0;
  // Reading the file back makes the checksum cover the header and what is really on disk. A file
  // that cannot be opened yields no bytes and so returns 0.
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() || bytes.empty() ? 0 : checksum(bytes);
}

}  // namespace seq_render
