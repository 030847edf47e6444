// The audio interface's parameters and the sound mode.
#include "Zsound/ZSIAudioParams.h"

#include <cstdio>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIStreamManager.h"
#include "port/audio/audio.h"

namespace {

// Holds the audio settings in one shared object and turns the game's sound mode into settings for
// the mixer and the streams. The setters store what they are given without a range check, and a
// new value reaches other code only when that code next reads it. The sound mode is the exception:
// setSoundOutputMode keeps the raw request and pushes it out through ApplyMode at once. Since the
// request is kept unmapped, reapplySoundMode can map it afresh after the output setting changes.
std::int32_t (*sMapper)(std::int32_t) = nullptr;

// The mapper is looked up on each call, so replacing it with setSoundModeMapper has no effect on
// sound until setSoundOutputMode or reapplySoundMode runs next.
std::int32_t MapMode(std::int32_t mode) { return sMapper != nullptr ? sMapper(mode) : port::audio::map_sound_mode(mode); }

void ApplyMode(std::int32_t mode) {
  const std::int32_t effective = MapMode(mode);
  if (effective != mode) {
    std::fprintf(stderr, "[port] audio: game sound mode %u, mixing as %u (port output setting)\n",
                 static_cast<unsigned>(mode), static_cast<unsigned>(effective));
  }
  // Without a manager this step is skipped, but the DSP and stream modes below are still set.
  if (ZSIAudioManager* manager = ZSIAudioManager::instance()) manager->mSoundMode = static_cast<std::uint8_t>(effective);
  // The DSP takes modes 0 to 2 as they are and gets 1 for anything else, while the streams only
  // learn whether the mode is 1 or 2. Mode 2 gives 2 here and 1 for the streams; mode 0 gives 0
  // for both.
  dspSetOutputMode(effective >= 0 && effective <= 2 ? static_cast<std::uint32_t>(effective) : 1u);
  setStreamOutputMode(effective == 1 || effective == 2 ? 1 : 0);
}

}  // namespace

// A function-local static is built on first use, so the defaults are in place even for a caller
// that runs during static initialisation.
ZSIAudioParams& zsiParams() {
  static ZSIAudioParams params;
  return params;
}

void setPositionFade(std::uint8_t frames) { zsiParams().positionFade = frames; }
std::uint8_t getPositionFade() { return zsiParams().positionFade; }
void setAudioThreadPriority(std::uint8_t priority) { zsiParams().audioThreadPriority = priority; }
void setDiscThreadPriority(std::uint8_t priority) { zsiParams().discThreadPriority = priority; }
void setDuckVolume(std::uint8_t volume) { zsiParams().duckVolume = volume; }
void setFxDistanceMax(std::uint16_t value) { zsiParams().fxDistanceMax = value; }
void setAllocationRowCount(std::uint32_t rows) { zsiParams().allocationRowCount = rows; }
void setHandlesPerCategory(std::uint32_t n) { zsiParams().handlesPerCategory = n; }
void setMaxEffectTracks(std::uint32_t n) { zsiParams().maxEffectTracks = n; }
std::uint32_t getTracksPerSequence() { return zsiParams().tracksPerSequence; }
// Overwrites any earlier handle count, so a caller who wants another ratio must call
// setSequenceHandles after this. Four slots give 8 handles.
void setSequenceSlots(std::uint32_t n) {
  zsiParams().sequenceSlots = n;
  zsiParams().sequenceHandles = 2 * n;
}
std::uint32_t getSequenceSlots() { return zsiParams().sequenceSlots; }
void setSequenceHandles(std::uint32_t n) { zsiParams().sequenceHandles = n; }
std::uint32_t getSequenceHandles() { return zsiParams().sequenceHandles; }
void setStreamHandles(std::uint32_t n) { zsiParams().streamHandles = n; }
void setStreamBlocks(std::uint32_t n) { zsiParams().streamBlocks = n; }
void setDataBuffers(std::uint32_t n) { zsiParams().dataBuffers = n; }
void setResidentPieces(std::uint32_t n) { zsiParams().residentPieces = n; }
void setDataBufferSize(std::uint32_t bytes) { zsiParams().dataBufferSize = bytes; }
void setResidentAreaSize(std::uint32_t bytes) { zsiParams().residentAreaSize = bytes; }
// Like the other path and name setters below, this keeps the pointer and not a copy, so the string
// must live as long as the parameters may be read.
void setSeInfoPath(const char* path) { zsiParams().seInfoPath = path; }
void setSeqInfoPath(const char* path) { zsiParams().seqInfoPath = path; }
void setStreamInfoPath(const char* path) { zsiParams().streamInfoPath = path; }
void setInitDataPath(const char* path) { zsiParams().initDataPath = path; }
void setSoundNamePath(const char* path) { zsiParams().soundNamePath = path; }
void setBankPath(const char* path) { zsiParams().bankPath = path; }
void setSequencePath(const char* path) { zsiParams().sequencePath = path; }
void setStreamPath(const char* path) { zsiParams().streamPath = path; }
void setArchiveHeaderName(const char* name) { zsiParams().archiveHeaderName = name; }
void setRootPath(const char* path) { zsiParams().rootPath = path; }
void setChannelMasterVolume(float volume) { zsiParams().channelMasterVolume = volume; }
void setDspScale(float scale) { zsiParams().dspScale = scale; }
void setMaxDistance(float distance) { zsiParams().maxDistance = distance; }
float getMaxDistance() { return zsiParams().maxDistance; }
void setGameDistance(float distance) { zsiParams().gameDistance = distance; }
float getGameDistance() { return zsiParams().gameDistance; }
void setSurroundCentre(std::uint8_t value) { zsiParams().surroundCentre = static_cast<float>(value); }
// The cast drops a fraction, which can only be there if the field was written directly through
// zsiParams(); values from the setter come back unchanged.
std::int32_t getSurroundCentre() { return static_cast<std::int32_t>(zsiParams().surroundCentre); }
void setSurroundRear(float z) { zsiParams().surroundRear = z; }
void setSurroundFront(float z) { zsiParams().surroundFront = z; }
void setDopplerFade(std::uint32_t frames) { zsiParams().dopplerFade = frames; }
void setDuckFrames(std::uint32_t frames) { zsiParams().duckFrames = frames; }
void setListenerCount(std::uint32_t n) { zsiParams().listenerCount = n; }
std::uint32_t getListenerCount() { return zsiParams().listenerCount; }
void setTrackPoolSize(std::uint32_t n) { zsiParams().trackPoolSize = n; }
void setPlayerCount(std::uint32_t n) { zsiParams().playerCount = n; }
void setPanNear(float value) { zsiParams().panNear = value; }
void setPanSideScale(float value) { zsiParams().panSideScale = value; }
void setDopplerDistance(float value) { zsiParams().dopplerDistance = value; }
void setMaxDelay(std::uint16_t value) { zsiParams().maxDelay = value; }
void setDistancePitchRise(float value) { zsiParams().distancePitchRise = value; }
void setDistanceFloor(float value) { zsiParams().distanceFloor = value; }
void setSubHeapSize(std::uint32_t bytes) { zsiParams().subHeapSize = bytes; }
std::int32_t getSoundModeRequest() { return zsiParams().soundModeRequest; }

void setSoundOutputMode(std::int32_t mode) {
  // Stored before mapping, and even when no manager exists yet, so that a later reapplySoundMode
  // starts from what the game asked for and not from an already mapped mode.
  zsiParams().soundModeRequest = mode;
  ApplyMode(mode);
}

void reapplySoundMode() {
  const std::int32_t mode = zsiParams().soundModeRequest;
  // A negative request, such as the initial -1, means the game has not chosen a mode, so there is
  // nothing to map again.
  if (mode < 0 || ZSIAudioManager::instance() == nullptr) return;
  ApplyMode(mode);
}

void setSoundModeMapper(std::int32_t (*mapper)(std::int32_t)) { sMapper = mapper; }
