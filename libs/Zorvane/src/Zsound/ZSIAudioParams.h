// The audio interface's process-wide parameters (paths, pool sizes, distances, fades, switches)
// with their built-in defaults, and the game's sound mode mapped through the PC output setting.
// The game's sound module overrides them before the interface starts; the interface reads them
// directly. Game thread only.
#pragma once

#include <cstdint>

struct ZSIAudioParams {
  std::uint8_t positionFade = 3;
  std::uint8_t audioThreadPriority = 2;
  std::uint8_t discThreadPriority = 3;
  std::uint8_t duckVolume = 40;
  std::uint16_t fxDistanceMax = 150;
  std::uint32_t allocationRowCount = 2;
  std::uint32_t handlesPerCategory = 20;
  std::uint32_t maxEffectTracks = 32;
  std::uint32_t tracksPerSequence = 32;
  std::uint32_t sequenceSlots = 8;
  std::uint32_t sequenceHandles = 16;
  std::uint32_t streamHandles = 8;
  std::uint32_t streamBlocks = 16;
  std::uint32_t dataBuffers = 2;
  std::uint32_t residentPieces = 2;
  std::uint32_t dataBufferSize = 49152;
  std::uint32_t residentAreaSize = 65536;
  const char* seInfoPath = "Seqs/ZsiSeInf.bst";
  const char* seqInfoPath = "Seqs/ZsiSqInf.bst";
  const char* streamInfoPath = "Seqs/ZsiStInf.bst";
  const char* initDataPath = "ZsiInit.aaf";
  const char* soundNamePath = "ZsiInfo.asn";
  const char* bankPath = "Banks/";
  const char* sequencePath = "Seqs/";
  const char* streamPath = "Stream/";
  const char* archiveHeaderName = "ZsiArcS.hed";
  const char* rootPath = nullptr;
  float channelMasterVolume = 0.5f;
  float dspScale = 1.2f;
  float maxDistance = 5000.0f;
  float gameDistance = 1000.0f;
  float surroundCentre = 30.0f;
  float surroundRear = -300.0f;
  float surroundFront = 1000.0f;
  std::uint32_t dopplerFade = 15;
  std::uint32_t duckFrames = 3;
  std::uint32_t listenerCount = 1;
  std::uint32_t trackPoolSize = 256;
  std::uint32_t playerCount = 16;
  float panNear = 500.0f;
  float panFar = 1000.0f;
  float panSideScale = 12.0f;
  float panCentreScale = 2.4f;
  float dopplerDistance = 3200.0f;
  std::uint16_t maxDelay = 12;
  float distancePitchRise = 0.2f;
  float distanceFloor = 0.0f;
  std::uint32_t subHeapSize = 0;
  std::int32_t soundModeRequest = -1;
};

// The parameters in force. Tests reset them with `zsiParams() = {}`.
ZSIAudioParams& zsiParams();

// Setters and getters of the parameters that have them; the rest are read from zsiParams().
void setPositionFade(std::uint8_t frames);
std::uint8_t getPositionFade();
void setAudioThreadPriority(std::uint8_t priority);
void setDiscThreadPriority(std::uint8_t priority);
void setDuckVolume(std::uint8_t volume);
void setFxDistanceMax(std::uint16_t value);
void setAllocationRowCount(std::uint32_t rows);
void setHandlesPerCategory(std::uint32_t n);
void setMaxEffectTracks(std::uint32_t n);
std::uint32_t getTracksPerSequence();
// Also makes the sequence handles twice the slots.
void setSequenceSlots(std::uint32_t n);
std::uint32_t getSequenceSlots();
void setSequenceHandles(std::uint32_t n);
std::uint32_t getSequenceHandles();
void setStreamHandles(std::uint32_t n);
void setStreamBlocks(std::uint32_t n);
void setDataBuffers(std::uint32_t n);
void setResidentPieces(std::uint32_t n);
void setDataBufferSize(std::uint32_t bytes);
void setResidentAreaSize(std::uint32_t bytes);
void setSeInfoPath(const char* path);
void setSeqInfoPath(const char* path);
void setStreamInfoPath(const char* path);
void setInitDataPath(const char* path);
void setSoundNamePath(const char* path);
void setBankPath(const char* path);
void setSequencePath(const char* path);
void setStreamPath(const char* path);
void setArchiveHeaderName(const char* name);
void setRootPath(const char* path);
void setChannelMasterVolume(float volume);
void setDspScale(float scale);
void setMaxDistance(float distance);
float getMaxDistance();
void setGameDistance(float distance);
float getGameDistance();
// Stored as a float; read back as an integer.
void setSurroundCentre(std::uint8_t value);
std::int32_t getSurroundCentre();
void setSurroundRear(float z);
void setSurroundFront(float z);
void setDopplerFade(std::uint32_t frames);
void setDuckFrames(std::uint32_t frames);
void setListenerCount(std::uint32_t n);
std::uint32_t getListenerCount();
void setTrackPoolSize(std::uint32_t n);
void setPlayerCount(std::uint32_t n);
void setPanNear(float value);
void setPanSideScale(float value);
void setDopplerDistance(float value);
void setMaxDelay(std::uint16_t value);
void setDistancePitchRise(float value);
void setDistanceFloor(float value);
void setSubHeapSize(std::uint32_t bytes);
std::int32_t getSoundModeRequest();

// The game's sound mode: 0 mono, 1 stereo, 2 surround.
void setSoundOutputMode(std::int32_t mode);
// Called by the PC output when its mode changes: the stored mode is mapped again.
void reapplySoundMode();
// The PC output's mapping of a game mode; tests replace it (null restores the output's own).
void setSoundModeMapper(std::int32_t (*mapper)(std::int32_t gameMode));
