/*
 * Holds the island mode's state and serves the menu, the stage loader and the frame update from
 * it. The menu only leaves a number in an atomic; update() takes it at the start of a frame and,
 * if the director is idle, switches the mode and starts the stage change. When the island's stage
 * is then loaded, mount_stage_archive() supplies its archive, or null to leave the disc's in use.
 * While that stage is current, update() culls the tiles, steps the waves and reads the keys, in
 * that order. With the mode off the archive functions return null and update() does nothing beyond
 * taking requests.
 */
#include "Isle/Isle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Camera/PolarSubCamera.h"
#include "Player/Ruvio.h"
#include "StandIn/StandIns.h"
#include "System/PlayerPad.h"
#include "Map/JointModel.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "StandIn/SceneObjects.h"
#include "System/Application.h"
#include "System/CardSaveAgent.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "imgui.h"
#include "platform/malloc_scope.h"
#include "platform/process.h"
#include "port/menu_kit.h"
#include "port/qol.h"

namespace port::isle {
namespace {

constexpr std::uint16_t kDirectorBusy = 0x2f;  // a stage change or end is pending
// A horizontal view direction shorter than this counts as none, as when the camera looks straight
// down; tile_drawn() then skips the division by its length.
constexpr float kSmallestDirection = 0.001f;
constexpr std::int32_t kTileLogLimit = 3;
// Applies to each list, so one probe prints at most 200 static and 200 moving triangles.
constexpr std::int32_t kProbeListLimit = 200;
constexpr float kIsleCellSize = 1024.0f;
// Larger than any archive the island tool writes; a bigger file is not an island archive.
constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;

bool gModeOn = false;
// True once update() has run with the island as the current stage. It tells a mode whose island is
// still loading from one whose island has been left; only the latter is switched off by update()
// without a request.
bool gOnIsland = false;
bool gMessageShown = false;
// 0 when nothing waits. This is one slot, not a queue: a second request before the next update()
// replaces the first.
std::atomic<std::int32_t> gRequest{0};
std::int32_t gTilesDrawn = 0;
std::int32_t gTilesTotal = 0;
std::int32_t gTileLogLines = 0;
bool gProbeDone = false;
bool gProbeRead = false;
const char* gProbeText = nullptr;
// Compared by address and not dereferenced: it marks the wave object that already has the island's
// amplitudes.
const IsleWaves* gWaveSeen = nullptr;
std::uint32_t gDpadPrevious = 0;
bool gKeysPrevious[5] = {};  // the number keys 1 to 4, then 5

constexpr std::uint32_t kDpadBits = 0xf;
constexpr NozzleChoice kNozzleChoices[4] = {
    {4, "Hover nozzle"}, {1, "Rocket nozzle"}, {5, "Turbo nozzle"}, {0, "Squirt nozzle"}};
// The D-pad bit of each choice: left, up, right, down.
constexpr std::uint32_t kChoiceDpad[4] = {TPlayerPad::kLeft, TPlayerPad::kUp, TPlayerPad::kRight, TPlayerPad::kDown};
constexpr std::size_t kPositionTextSize = 96;  // 95 characters at most

IsleWaves* noWaveObject() { return nullptr; }
bool keyDown(int scancode) { return port::qol::key_down(scancode); }
bool inLobby() { return standin::mpSessionActive(); }

bool isRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TRuvDirector* director() { return TRuvDirector::current(); }

// Null counts as not idle, so a true result also tells the caller that the pointer can be used.
bool directorIdle(TRuvDirector* d) { return d != nullptr && (d->mStageFlags & kDirectorBusy) == 0; }

// Starts a change to scenario 0 of the area; callers check directorIdle() first, as d is used
// without a null check. From the title area the target is packed into one number with the area
// plus one in the high byte: area 2 gives 3 * 256 = 768. From any other stage the target goes into
// the application's next-stage fields, which are filled before the flag that announces the change
// is raised.
void goToArea(TRuvDirector* d, std::uint8_t area) {
  if (gApplication.mCurArea == kTitleArea) {
    d->requestStageChange(static_cast<std::uint16_t>((area + 1) * 256 + 0), nullptr);
    if (TCardSaveAgent* agent = gApplication.cardAgent()) agent->unmount();
  } else {
    gApplication.mNextArea = area;
    gApplication.mNextScenario = 0;
    gApplication.mNextAux = 0;
    d->mStageFlags |= TRuvDirector::kStageChange;
  }
}

// The head is a list anchor without a triangle of its own to print, so the walk starts at its
// successor. A null head, meaning no such cell, prints nothing.
void listTriangles(const TMapCollisionNode* head, const char* label, std::FILE* out) {
  if (head == nullptr) return;
  std::int32_t n = 0;
  for (const TMapCollisionNode* node = head->mNext; node != nullptr && n < kProbeListLimit; node = node->mNext, ++n) {
    const TCollisionTriangle& t = *node->mTriangle;
    const TMapVec* v = t.mVertices;
    std::fprintf(out,
                 "[isle]   %s ground %d: type %#x flags %#x minY %.2f maxY %.2f p (%.1f %.2f %.1f) (%.1f %.2f %.1f) "
                 "(%.1f %.2f %.1f) n (%.3f %.3f %.3f) d %.2f\n",
                 label, n, t.mKind, t.mFlags, t.mMinY, t.mMaxY, v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z, v[2].x,
                 v[2].y, v[2].z, t.mNormal.x, t.mNormal.y, t.mNormal.z, t.mD);
  }
}

// A cell number, -1 for a coordinate no int can hold (or not a number): no grid has that cell.
std::int32_t cellIndex(float cells) {
  // The range test comes before the cast because converting a float outside the int range is
  // undefined. 2147483648 is exact as a float and lies one past the largest int, hence the strict
  // comparison; NaN fails both comparisons and also ends as -1.
  const float whole = std::trunc(cells);
  return whole > -2147483648.0f && whole < 2147483648.0f ? static_cast<std::int32_t>(whole) : -1;
}

}  // namespace

// "/games/kvr/run" gives "/games/kvr/isle/isle.arc", and a bare "run" gives "./isle/isle.arc". A
// program directly under the root leaves an empty folder, which still yields the absolute
// "/isle/isle.arc".
std::string archive_path_for(const char* program_path) {
  std::string folder = ".";
  if (program_path != nullptr && program_path[0] != '\0') {
    const std::string path(program_path);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) folder = path.substr(0, slash);
  }
  return folder + "/isle/isle.arc";
}

// The path is the host's own: its strings come from the process heap whatever engine heap is
// current, as the game thread asks with a stage's heap current (which frees nothing).
std::string archive_path() {
  const platform::MallocScope hostMemory;
  if (const char* env = std::getenv("KVR_PORT_ISLE"); env != nullptr && env[0] != '\0') return env;
  return archive_path_for(platform::executable_path().c_str());
}

bool is_enabled() { return gModeOn; }

// Area and scenario alone are not enough: with the mode off, the same pair is the ordinary stage.
bool is_island_stage() {
  return gModeOn && gApplication.mCurArea == kIslandArea && gApplication.mCurScenario == kIslandScenario;
}

void enable_if_present() {
  if (gModeOn) return;
  if (isRegularFile(archive_path())) gModeOn = true;
}

// On success the caller owns the block and releases it with ZCOHeap::free. A file that cannot be
// opened returns null without a log line; every later outcome is logged.
void* open_stage_archive(std::uint8_t area, std::uint8_t scenario, std::uint32_t* bytes) {
  if (bytes != nullptr) *bytes = 0;
  if (scenario != kIslandScenario || area != kIslandArea || !gModeOn) return nullptr;
  const std::string path = archive_path();
  // O_NONBLOCK keeps the open from hanging if the path names a pipe. The type is then checked on
  // the descriptor, so the check and the reads concern the same file even if the path is replaced
  // meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* result = nullptr;
  long size = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size = static_cast<long>(st.st_size);
    // The upper limit also keeps the size within the 32 bits that the heap call and *bytes can
    // hold.
    if (size > 0 && static_cast<std::uint64_t>(size) <= kMaxArchiveBytes) {
      auto* block = static_cast<std::uint8_t*>(ZCOHeap::alloc(static_cast<std::uint32_t>(size), 32, nullptr));
      if (block != nullptr) {
        std::size_t done = 0;
        // One read may return less than asked, so the loop continues from what has arrived. An
        // interrupted read is repeated; an error or an early end of file stops the loop, and the
        // incomplete block is freed below.
        while (done < static_cast<std::size_t>(size)) {
          const ssize_t got = ::read(fd, block + done, static_cast<std::size_t>(size) - done);
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) break;
          done += static_cast<std::size_t>(got);
        }
        if (done == static_cast<std::size_t>(size)) {
          result = block;
          // The file's own size: the heap block may be larger, and its tail is not the archive's.
          if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(size);
        } else {
          ZCOHeap::free(block, nullptr);
        }
      }
    }
  }
  ::close(fd);
  std::fprintf(stderr, "[isle] stage archive: %s (%ld bytes)%s\n", path.c_str(), size, result != nullptr ? "" : " FAILED");
  return result;
}

// On success the image stays allocated beside the archive mounted on it, and neither is freed
// here.
ZCOMemArchive* mount_stage_archive(std::uint8_t area, std::uint8_t scenario) {
  std::uint32_t bytes = 0;
  void* image = open_stage_archive(area, scenario, &bytes);
  if (image == nullptr) return nullptr;
  auto* archive = new (static_cast<ZCOHeap*>(nullptr), 0) ZCOMemArchive();
  if (archive != nullptr && archive->mountImage(image, bytes, 0)) return archive;
  // A damaged island must not leave the stage without its archive: the disc's takes its place.
  std::fprintf(stderr, "[isle] %s is not an archive that can be mounted; the disc's stage archive is used\n",
               archive_path().c_str());
  // The archive was built with the engine heap's placement new, so it needs an explicit destructor
  // call and ZCOHeap::free instead of delete. It goes before the image it was asked to mount.
  if (archive != nullptr) {
    archive->~ZCOMemArchive();
    ZCOHeap::free(archive, nullptr);
  }
  ZCOHeap::free(image, nullptr);
  return nullptr;
}

bool (*gKeyDown)(int scancode) = &keyDown;
IsleWaves* (*gWaveObject)() = &noWaveObject;
bool (*gInLobby)() = &inLobby;

void request(std::int32_t what) { gRequest.exchange(what); }

std::int32_t peek_request() { return gRequest.load(); }

// Checks the lobby itself, so the rule holds even where the menu has not disabled the button.
void press_load() {
  if (!gInLobby()) request(1);
}

// The mask wraps any number into the table: 5 gives choice 1 and -1 gives choice 3.
const NozzleChoice& nozzle_choice_at(std::int32_t choice) { return kNozzleChoices[choice & 3]; }

// The two loops run in opposite directions: the D-pad takes the first match in table order, the
// keys the last. With no D-pad bit and keys 1 and 3 pressed (0b101), the second loop stops at c =
// 2, the turbo nozzle.
std::int32_t nozzle_choice(std::uint32_t dpadPressed, std::uint32_t keysPressed) {
  for (std::int32_t c = 0; c < 4; ++c) {
    if ((dpadPressed & kChoiceDpad[c]) != 0) return c;
  }
  for (std::int32_t c = 3; c >= 0; --c) {
    if ((keysPressed & (1u << c)) != 0) return c;
  }
  return -1;
}

void keys_step(TRuvio* player) {
  if (player != nullptr && player->mPad != nullptr) {
    const std::uint32_t held = player->mPad->mButtons.held & kDpadBits;
    // Only buttons that were up last frame count, so holding one does not change the nozzle every
    // frame. With left (1) held before and left plus up (9) held now, 9 & ~1 = 8: only up is new.
    const std::uint32_t dpad = held & ~gDpadPrevious;
    gDpadPrevious = held;
    std::uint32_t keys = 0;
    // Every key is polled even after a match, because each needs its previous state renewed for
    // the next frame.
    for (int k = 0; k < 4; ++k) {
      const bool down = gKeyDown(kKeyNumber1 + k);
      if (down && !gKeysPrevious[k]) keys |= 1u << k;
      gKeysPrevious[k] = down;
    }
    if (const std::int32_t choice = nozzle_choice(dpad, keys); choice >= 0) {
      player->mWaterGun.changeNozzle(kNozzleChoices[choice].kind, true);
      port::qol::show_message(kNozzleChoices[choice].message);
    }
  }
  // Read outside the pad block, so the position key works without a pad. Its previous state is
  // renewed even without a player, so a press held from before the player appeared does not fire
  // later.
  const bool down = gKeyDown(kKeyPosition);
  if (down && !gKeysPrevious[4] && player != nullptr) {
    char text[kPositionTextSize];
    std::snprintf(text, sizeof text, "Ruvio at %.0f, %.0f, %.0f", player->mPosition.x, player->mPosition.y,
                  player->mPosition.z);
    port::qol::show_message(text);
    std::fprintf(stderr, "[isle] %s\n", text);
  }
  gKeysPrevious[4] = down;
}

// The amplitudes are written once per object, not each frame, so that what updateAmplitudes()
// makes of them is kept. An object without its texture is not marked as seen and still gets them
// once the texture is there.
void waves_step(IsleWaves* waves, bool playerExists) {
  if (waves == nullptr || !waves->hasWaveTexture() || !playerExists) return;
  if (waves != gWaveSeen) {
    gWaveSeen = waves;
    waves->amplitudes() = kIslandWaves;
  }
  // The wave runs this itself only in its own areas.
  waves->updateAmplitudes();
}

// Distance runs to the nearest point of the box and is 0 when the eye is above or below the tile.
// Take a tile with x -10000 to -6000 and z -2000 to 2000, the eye at the origin looking along +x:
// the distance is 6000, too far for the near rule. Its centre projects to -8000, below minus half
// the diagonal (-2828), so it is hidden.
bool tile_drawn(float minX, float minZ, float maxX, float maxZ, float eyeX, float eyeZ, float dirX, float dirZ) {
  const float nearX = eyeX < minX ? minX : (eyeX > maxX ? maxX : eyeX);
  const float nearZ = eyeZ < minZ ? minZ : (eyeZ > maxZ ? maxZ : eyeZ);
  const float d = std::sqrt((nearX - eyeX) * (nearX - eyeX) + (nearZ - eyeZ) * (nearZ - eyeZ));
  const float length = std::sqrt(dirX * dirX + dirZ * dirZ);
  bool inFront = true;
  if (length > kSmallestDirection) {
    const float ux = dirX / length, uz = dirZ / length;
    const float cx = (minX + maxX) * 0.5f - eyeX, cz = (minZ + maxZ) * 0.5f - eyeZ;
    const float diagonal = std::sqrt((maxX - minX) * (maxX - minX) + (maxZ - minZ) * (maxZ - minZ));
    // The centre may lie behind the eye by up to half the diagonal, since a tile that large can
    // still reach into the view.
    inFront = cx * ux + cz * uz >= -0.5f * diagonal;
  }
  return d < kDrawDistance && (d < kNearDistance || inFront);
}

// Each call sets every tile one way or the other, so no tile depends on the result of an earlier
// frame. The joint boxes are compared with the eye untransformed and must therefore be in world
// coordinates. eyeY serves the log only.
TileCounts cull_tiles(TJointModelManager& models, float eyeX, float eyeY, float eyeZ, float targetX, float targetZ) {
  TileCounts counts;
  const float dirX = targetX - eyeX, dirZ = targetZ - eyeZ;
  for (std::int32_t m = 0; m < models.mModelCount; ++m) {
    TJointModel* model = models.mModels[m];
    if (model == nullptr) continue;
    for (std::int32_t c = 0; c < model->mChildCount; ++c) {
      TJointModelNode* tile = model->mChildren[c];
      if (tile == nullptr || tile->mJoint == nullptr) continue;
      const Z3DJoint& joint = *tile->mJoint;
      const bool drawn = tile_drawn(joint.mBoxMin.x, joint.mBoxMin.z, joint.mBoxMax.x, joint.mBoxMax.z, eyeX, eyeZ,
                                    dirX, dirZ);
      if (drawn) {
        tile->unhideLevel2();
        ++counts.drawn;
      } else {
        tile->hideLevel2();
      }
      ++counts.total;
    }
  }
  // Calls that found no tiles do not use up the log lines, so frames before the models exist leave
  // all three for real counts.
  if (counts.total > 0 && gTileLogLines < kTileLogLimit) {
    ++gTileLogLines;
    std::fprintf(stderr, "[isle] tiles %d of %d drawn, eye %.0f %.0f %.0f, models %d\n", counts.drawn, counts.total,
                 eyeX, eyeY, eyeZ, models.mModelCount);
  }
  return counts;
}

bool probe(const char* text, const TMapCollisionGrid& grid, std::FILE* out) {
  float x = 0.0f, z = 0.0f;
  if (text == nullptr || std::sscanf(text, "%f,%f", &x, &z) != 2) return false;
  // The grid is centred on the origin, so adding half its width makes the coordinate count from
  // its edge. With a half width of 8192, x = -100 gives 8092 / 1024 = 7.9, which is column 7.
  const std::int32_t column = cellIndex((x + grid.halfX()) / kIsleCellSize);
  const std::int32_t row = cellIndex((z + grid.halfZ()) / kIsleCellSize);
  std::fprintf(out, "[isle] probe %.1f %.1f: cell %d %d of %d x %d\n", x, z, column, row, grid.columns(), grid.rows());
  // A point outside the grid has no cell to list.
  listTriangles(grid.cellList(column, row, TCollisionTriangle::kListGround, false), "static", out);
  listTriangles(grid.cellList(column, row, TCollisionTriangle::kListGround, true), "moving", out);
  // The ground is asked for from three heights, as the answer can depend on where the query
  // starts. Type 0xffff in the output means that no triangle was returned.
  for (const float y : {60.0f, 100.0f, 200.0f}) {
    const TCollisionTriangle* found = nullptr;
    const float height = grid.checkGround(x, y, z, 0, &found);
    std::fprintf(out, "[isle]   checkGround(y %.0f) = %.2f type %#x\n", y, height,
                 found != nullptr ? static_cast<unsigned>(found->mKind) : 0xffffu);
  }
  return true;
}

void update() {
  // The exchange empties the slot before the director is checked, so a request made during a stage
  // change is dropped and not carried out later.
  if (const std::int32_t req = gRequest.exchange(0); req != 0) {
    TRuvDirector* d = director();
    if (directorIdle(d)) {
      if (req == 2) {
        // Cleared before the change starts, so is_island_stage() is false from here on and the
        // rest of this update is skipped.
        gModeOn = false;
        std::fprintf(stderr, "[isle] left the island\n");
        goToArea(d, kTitleArea);
      } else if (req == 1) {
        const std::string path = archive_path();
        // The file is looked up again because it may have gone since the menu was drawn; without
        // it the mode stays as it was.
        if (isRegularFile(path)) {
          gModeOn = true;
          // Leaving by request keeps this flag true. Left over from an earlier visit, it could
          // make the check below end the mode before the island is reached.
          gOnIsland = false;
          gMessageShown = false;
          std::fprintf(stderr, "[isle] loading the island: %s\n", path.c_str());
          goToArea(d, kIslandArea);
        }
      }
    }
  }
  if (!is_island_stage()) {
    // Handles leaving by any way other than the menu. Waiting for an idle director keeps the mode
    // on while a change is pending; switching it off gives area 2, scenario 0 back to the ordinary
    // stage.
    if (gModeOn && gOnIsland && directorIdle(director())) {
      gModeOn = false;
      gOnIsland = false;
      std::fprintf(stderr, "[isle] left the island: island mode off\n");
    }
    return;
  }
  gOnIsland = true;
  if (!gMessageShown && gPlayerCurrent != nullptr) {
    port::qol::show_message("Island test: 1 Hover, 2 Rocket, 3 Turbo, 4 Squirt (or the D-pad), 5 position");
    gMessageShown = true;
  }
  TMap* map = TMap::current();
  if (map != nullptr && gpCamera != nullptr) {
    const Vec eye = gpCamera->mPosition, target = gpCamera->mTarget;
    const TileCounts counts = cull_tiles(map->mModels, eye.x, eye.y, eye.z, target.x, target.z);
    gTilesDrawn = counts.drawn;
    gTilesTotal = counts.total;
  }
  waves_step(gWaveObject(), gPlayerCurrent != nullptr);
  keys_step(gPlayerCurrent);
  if (!gProbeRead) {
    gProbeRead = true;
    gProbeText = std::getenv("KVR_PORT_ISLE_PROBE");
  }
  // The probe waits until map, grid and player all exist, then runs once. It is marked done
  // beforehand, so text that does not parse is not tried again each frame.
  if (gProbeText != nullptr && !gProbeDone && map != nullptr && TMapCollisionGrid::current() != nullptr &&
      gPlayerCurrent != nullptr) {
    gProbeDone = true;
    probe(gProbeText, *TMapCollisionGrid::current(), stderr);
  }
}

// The buttons only leave requests; the stage change starts in update(), where the director's state
// is checked. The archive is looked up on each drawing, so a newly built one appears without a
// restart.
void menu_page() {
  ImGui::TextUnformatted("Island test");
  ImGui::TextDisabled("The seamless island (level_export/tools/isle_build -> isle\\isle.arc).");
  const std::string path = archive_path();
  if (!isRegularFile(path)) {
    ImGui::TextWrapped("Not built yet: %s is missing.", path.c_str());
    return;
  }
  if (gModeOn) {
    if (ImGui::Button("Leave the island (to the file select)")) request(2);
    port::menu::trace_item("Leave the island (to the file select)");
    ImGui::TextDisabled("Island mode is on until you leave the island.");
  } else {
    if (ImGui::Button("Load the island")) press_load();
    port::menu::trace_item("Load the island");
    ImGui::TextDisabled("Loads the island as its own map (a debug test for now).");
  }
  ImGui::TextDisabled("In the island: 1 / D-pad left Hover, 2 / up Rocket, 3 / right Turbo, 4 / down Squirt.");
  if (is_island_stage()) {
    ImGui::Text("Tiles drawn: %d of %d (draw distance %.0f)", gTilesDrawn, gTilesTotal, kDrawDistance);
  }
}

void menu_section() {
  ImGui::SeparatorText("Island test");
  // One reading decides both calls, which keeps BeginDisabled and EndDisabled paired even if the
  // lobby state changes while the page is drawn.
  const bool off = gInLobby();
  if (off) ImGui::BeginDisabled();
  menu_page();
  if (off) ImGui::EndDisabled();
}

// The replaceable hooks gKeyDown, gWaveObject and gInLobby are not restored here; a test that
// swaps them has to put them back itself.
void reset_for_test() {
  gModeOn = gOnIsland = gMessageShown = false;
  gRequest.store(0);
  gTilesDrawn = gTilesTotal = 0;
  gTileLogLines = 0;
  gProbeDone = gProbeRead = false;
  gProbeText = nullptr;
  gWaveSeen = nullptr;
  gDpadPrevious = 0;
  for (bool& k : gKeysPrevious) k = false;
}

}  // namespace port::isle
