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
class TRuvio;

namespace port::isle {

inline constexpr std::uint8_t kIslandArea = 2;
inline constexpr std::uint8_t kIslandScenario = 0;
inline constexpr std::uint8_t kTitleArea = 15;
inline constexpr float kDrawDistance = 90000.0f;
inline constexpr float kNearDistance = 4000.0f;
// Keyboard scancodes of the number keys 1 to 4 (30 to 33) and 5.
inline constexpr int kKeyNumber1 = 30;
inline constexpr int kKeyPosition = 34;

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

// ---- Keys ----
struct NozzleChoice {
  std::int32_t kind;    // the water gun's nozzle kind
  const char* message;  // shown when chosen
};
// Choices 0 to 3: hover, rocket, turbo, squirt (number keys 1 to 4; D-pad left, up, right, down).
const NozzleChoice& nozzle_choice_at(std::int32_t choice);
// The choice for the D-pad bits pressed this frame (console pad layout: left 1, right 2, down 4,
// up 8) and the number keys 1 to 4 pressed (bit 0 key 1); -1 for none. The D-pad wins over the
// keys, and of the keys the highest.
std::int32_t nozzle_choice(std::uint32_t dpadPressed, std::uint32_t keysPressed);
// The island's keys for one frame: the nozzle (with the player's pad) and the position (5).
void keys_step(TRuvio* player);
// Whether a key is held (port::qol::key_down), replaceable by tests.
extern bool (*gKeyDown)(int scancode);

// ---- Sea waves ----
struct WaveAmplitudes {
  float inWater[2];
  float away[2];
  float current[2];
};
// What the island sets on a wave object the first time it sees it.
inline constexpr WaveAmplitudes kIslandWaves = {{40.0f, 30.0f}, {5.0f, 0.0f}, {40.0f, 30.0f}};
// The stage's sea-wave object as the island uses it.
class IsleWaves {
public:
  virtual ~IsleWaves() = default;
  // The wave texture is there (without it the waves are off).
  virtual bool hasWaveTexture() const = 0;
  virtual WaveAmplitudes& amplitudes() = 0;
  // The current amplitudes by the player's surroundings.
  virtual void updateAmplitudes() = 0;
};
// The stage's wave object, null without one. The sea-wave map object answers through it once it
// exists; until then no stage has waves for the island to set.
extern IsleWaves* (*gWaveObject)();
// The frame's wave step: the island's amplitudes on a newly seen wave object, then its update.
void waves_step(IsleWaves* waves, bool playerExists);

// ---- Menu ----
// The island's page in the settings menu (inside a GUI window).
void menu_page();
// The page under its section heading, disabled while the player is in a multiplayer lobby: what
// the Debug page draws.
void menu_section();
// The "Load the island" button: a load request unless the player is in a multiplayer lobby.
void press_load();
// Whether the player is in a multiplayer lobby, replaceable by tests.
extern bool (*gInLobby)();
// The request waiting for the update (tests).
std::int32_t peek_request();

// Back to the start-up state (tests).
void reset_for_test();

}  // namespace port::isle
