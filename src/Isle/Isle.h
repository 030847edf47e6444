// The island test mode: a developer tool that runs a large tiled terrain from "isle/isle.arc" next
// to the program in place of area 2, scenario 0, hides the tiles far away or behind the camera, and
// can list the collision under one point (KVR_PORT_ISLE_PROBE).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class TMapCollisionGrid;
class ZCOMemArchive;
class TJointModelManager;

namespace port::isle {

inline constexpr std::uint8_t kIslandArea = 2;
inline constexpr std::uint8_t kIslandScenario = 0;
inline constexpr std::uint8_t kTitleArea = 15;
inline constexpr float kDrawDistance = 90000.0f;
inline constexpr float kNearDistance = 4000.0f;

// KVR_PORT_ISLE when set and not empty, else "isle/isle.arc" in the program's folder.
std::string archive_path();
// The folder of a program path ("." when it has no folder), followed by "/isle/isle.arc".
std::string archive_path_for(const char* program_path);
bool is_enabled();
bool is_island_stage();
// Turns the mode on when the archive exists as a regular file.
void enable_if_present();
// The island's archive image for (2, 0) while the mode is on, in the engine's current heap; null
// otherwise and when it cannot be read (the caller then uses the disc's archive). *bytes: the
// image's size (0 without an image).
void* open_stage_archive(std::uint8_t area, std::uint8_t scenario, std::uint32_t* bytes);
// The island's archive mounted as the stage's archive (area 2, scenario 0 with the mode on); null
// otherwise. An image that is read but cannot be mounted is let go with a message: null, and the
// caller uses the disc's archive.
ZCOMemArchive* mount_stage_archive(std::uint8_t area, std::uint8_t scenario);
// Once per frame of the in-stage director.
void update();
// The menu's requests: 1 load the island, 2 leave it.
void request(std::int32_t what);

struct TileCounts {
  std::int32_t drawn = 0;
  std::int32_t total = 0;
};
// Shows the tiles (children of each model's root) near the eye or in front of it and hides the
// rest at level 2.
TileCounts cull_tiles(TJointModelManager& models, float eyeX, float eyeY, float eyeZ, float targetX, float targetZ);
// Whether a tile with the box (x and z) is drawn for the eye and the horizontal view direction.
bool tile_drawn(float minX, float minZ, float maxX, float maxZ, float eyeX, float eyeZ, float dirX, float dirZ);
// Parses "x,z" and lists the grid's triangles in that cell and its ground heights; false when the
// text is not two numbers.
bool probe(const char* text, const TMapCollisionGrid& grid, std::FILE* out);

// Back to the start-up state (tests).
void reset_for_test();

}  // namespace port::isle
