// The camera simulator: a hero walks a script over flat ground at height 0 (with optional box
// walls) and the game camera follows it; each frame gives the final eye and target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvr::camsim {

struct Frame {
  int frame;
  float eye[3];
  float target[3];
  int kind;
};

// Script lines (blank lines and those starting with '#' are skipped; a '#' after the numbers
// starts a comment):
//   ratio <r>                      start ratio (before the first frame)
//   wall <minX> <minZ> <maxX> <maxZ>  an upright box wall, from below the ground to far above
//   face <angle>                   the hero's facing, 16-bit units (0 is +Z)
//   walk <frames> <speed>          moves the hero ahead by speed units a frame
//   stand <frames>                 the hero stands
//   stick <x> <y>                  the camera stick from now on (-1..1)
// False with a message for a line it cannot read (or with more on it), a number out of its range
// (whole frames, 0 up to kMostFrames in all, stick -1..1, speeds within 10,000, walls within a
// million) or not a number.
inline constexpr std::size_t kMostFrames = 100000;
bool run(const std::string& script, std::vector<Frame>* out, std::string* error);

// One read script line.
struct Command {
  enum Kind { kRatio, kWall, kFace, kWalk, kStand, kStick } kind;
  float a, b, c, d;
  int frames;  // walk and stand
};
// The script's lines as commands, checked as run() checks them; no simulation runs.
bool parse(const std::string& script, std::vector<Command>* out, std::string* error);
// The script in a file: a regular file of at most kMostScriptBytes (a FIFO or device is refused
// without waiting on it).
inline constexpr std::uint64_t kMostScriptBytes = 1 << 20;
bool runFile(const std::string& path, std::vector<Frame>* out, std::string* error);
// A script from a stream (standard input), held to kMostScriptBytes like a file: reading stops
// one byte past the limit, so an endless stream is refused rather than read for ever.
bool readScript(std::FILE* in, std::string* script, std::string* error);
// One line a frame: "frame kind eye.x eye.y eye.z target.x target.y target.z", 3 decimals.
std::string format(const std::vector<Frame>& frames);

}  // namespace kvr::camsim
