// The simulator's script reader: lines to commands, and a bounded read of a script stream.
#include "tools/camsim/camsim.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kvr::camsim {

namespace {
constexpr float kMostPlace = 1.0e6f;  // walls within a million units of the origin
constexpr float kMostSpeed = 1.0e4f;  // units a frame

// Finite, and within what a script can mean.
bool within(float v, float low, float high) { return v >= low && v <= high; }

// Nothing but blanks or a comment follows the numbers.
bool ends(std::istringstream& in) {
  in >> std::ws;
  return in.eof() || in.peek() == '#';
}
}  // namespace

bool parse(const std::string& script, std::vector<Command>* out, std::string* error) {
  std::istringstream lines(script);
  std::string line;
  int number = 0;
  bool started = false;
  std::size_t frames = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    float a = 0, b = 0, c = 0, d = 0;
    if (word == "ratio" && in >> a && !started && within(a, -1.0e6f, 1.0e6f) && ends(in)) {
      out->push_back({Command::kRatio, a, 0, 0, 0, 0});
    } else if (word == "wall" && in >> a >> b >> c >> d && within(a, -kMostPlace, kMostPlace) &&
               within(b, -kMostPlace, kMostPlace) && within(c, -kMostPlace, kMostPlace) &&
               within(d, -kMostPlace, kMostPlace) && ends(in)) {
      out->push_back({Command::kWall, a, b, c, d, 0});
    } else if (word == "face" && in >> a && within(a, -32768.0f, 65535.0f) && ends(in)) {
      out->push_back({Command::kFace, a, 0, 0, 0, 0});
    } else if (((word == "walk" && in >> a >> b && within(b, -kMostSpeed, kMostSpeed)) || (word == "stand" && in >> a)) &&
               within(a, 0.0f, static_cast<float>(kMostFrames - frames)) && a == std::floor(a) && ends(in)) {
      started = true;
      const int n = static_cast<int>(a);
      frames += static_cast<std::size_t>(n);
      out->push_back({word == "walk" ? Command::kWalk : Command::kStand, a, word == "walk" ? b : 0.0f, 0, 0, n});
    } else if (word == "stick" && in >> a >> b && within(a, -1.0f, 1.0f) && within(b, -1.0f, 1.0f) && ends(in)) {
      out->push_back({Command::kStick, a, b, 0, 0, 0});
    } else {
      // The line quoted as far as it is printable text, so that a binary file gives a short message.
      std::string shown;
      for (const char ch : line.substr(0, 60)) shown += ch >= 0x20 && ch < 0x7F ? ch : '?';
      if (line.size() > 60) shown += "...";
      *error = "line " + std::to_string(number) + ": cannot read \"" + shown + "\"";
      return false;
    }
  }
  return true;
}

bool readScript(std::FILE* in, std::string* script, std::string* error) {
  script->clear();
  char buffer[65536];
  while (script->size() <= kMostScriptBytes) {
    const std::size_t want = std::min(sizeof buffer, static_cast<std::size_t>(kMostScriptBytes + 1 - script->size()));
    const std::size_t got = std::fread(buffer, 1, want, in);
    script->append(buffer, got);
    if (got < want) break;
  }
  if (std::ferror(in) != 0) {
    *error = "cannot read the script from standard input";
    return false;
  }
  if (script->size() > kMostScriptBytes) {
    *error = "the script on standard input is larger than " + std::to_string(kMostScriptBytes) + " bytes";
    script->clear();
    return false;
  }
  return true;
}

}  // namespace kvr::camsim
