// Game archives from the disc, their compressed ".szs" form first; archives kept in ARAM and copied
// into the in-stage director's buffer when a stage needs them.
#pragma once

#include <cstdint>

class ZCOAramRegion;
class ZCOHeap;
class ZCOMemArchive;
struct ZTLRect;

// Paths are at most 63 characters; a longer one is refused with a message.
inline constexpr std::uint32_t kGameArchivePathCapacity = 64;

// The archive image of `path` (its ".szs" form, expanded, when the disc has one) in `buffer` of
// `size` bytes or, without a buffer, in a new block of `heap` (null: the current heap). Null when
// the path is too long or nothing could be read. `outSize`, when given, receives the image's size.
void* mountGameArchive(const char* path, void* buffer, std::uint32_t size, ZCOHeap* heap,
                       std::uint32_t* outSize = nullptr);

// An archive kept in ARAM.
class TAramArchive {
public:
  // Loads `path` (its ".szs" form when the disc has one) into ARAM.
  void load(const char* path);

  ZCOAramRegion* mBlock = nullptr;
  std::uint8_t mCompressed = 0;
};

// Copies the holder's block into the in-stage director's buffer and mounts it as the image of the
// mounted volume of that name (or of the memory archive given); null when there is no director,
// no such volume or the copy fails.
ZCOMemArchive* mountArchiveOnStageHeap(const char* volumeName, TAramArchive* holder);
ZCOMemArchive* remountArchiveOnStageHeap(ZCOMemArchive* archive, TAramArchive* holder);

// The ARAM archive of the guide screen, which the application loads (Application.cpp).
TAramArchive* guideArchive();
// The ARAM archive of the HUD's layout and pictures ("game_6").
TAramArchive* game6Archive();

// (0, 0, 640, 448).
ZTLRect* makeVirtualScreenRect(ZTLRect* rect);
