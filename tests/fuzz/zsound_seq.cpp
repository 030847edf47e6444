// Fuzz targets of the sequence byte code. ZSOUND_SEQ_RUN unset: one update of a root over the
// input, the byte code reader alone (no bank: notes find no program). Set: the input runs for up
// to 96 updates with a bank loaded, notes on channels and DSP voices, ports written from outside
// and the tracks paused and resumed; it must never read outside its block nor hang.
#include <cstdint>
#include <vector>

#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSISeqTrack.h"
#include "tests/fuzz/zsound_fuzz_env.h"

namespace {

#ifdef ZSOUND_SEQ_RUN
// The handle update as the audio thread runs it, without the DSP: voices that release are marked
// ended after a while, so voices come and go.
void HandleUpdate() {
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceHandle* h = dspHandle(i);
    if (h->mState == kDspHandleFree) continue;
    DspVoiceBlock* v = h->mVoice;
    if (v->release != 0 && ++v->age > 8) v->ended = 1;
    if (v->ended != 0) {
      if (h->mCallback != nullptr) h->mCountdown = static_cast<std::int16_t>(h->mCallback(h, 2));
      v->active = 0;
    }
    if (h->mCallback != nullptr && --h->mCountdown == 0) {
      h->mCountdown = static_cast<std::int16_t>(h->mCallback(h, 0));
      if (h->mCountdown == 0) {
        v->active = 0;
        voiceQueueService(1);
      }
    }
  }
  voiceQueueUpdate();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x4000) return 0;
  zsound_fuzz::ResetEngine();
#ifdef ZSOUND_SEQ_RUN
  zsound_fuzz::LoadFixtureBank();
  constexpr int kUpdates = 96;
#else
  constexpr int kUpdates = 1;
#endif
  std::vector<std::uint8_t> code(data, data + size);
  SeqTrack* root = trackPoolTake();
  if (root == nullptr || SeqTrack::openRoot(root, code.data(), static_cast<std::uint32_t>(code.size())) < 0) return 0;
  SeqTrack::start(root);
  for (int u = 0; u < kUpdates && root->mState != kTrackFree; ++u) {
#ifdef ZSOUND_SEQ_RUN
    HandleUpdate();
    if (u == 20) SeqTrack::writePortAt(root, 0x00000000, 5);
    if (u == 30) SeqTrack::writePortAt(root, 0x10010000, 7);
    if (u == 40) SeqTrack::pause(root, true);
    if (u == 45) SeqTrack::resume(root, true);
    if (u == 50) SeqTrack::setMute(root, 1);
    if (u == 55) SeqTrack::setMute(root, 0);
#endif
    if (SeqTrack::update(root) == -1) break;
  }
  if (root->mState != kTrackFree) {
    SeqTrack::requestStop(root);
    SeqTrack::update(root);
  }
  return 0;
}
