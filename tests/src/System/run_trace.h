// Pieces of the real program's trace that the enemy run tests read alike: object names as the
// trace prints them (hexadecimal bytes), the move trace's per-step line and the last step logged.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace run_trace {

// The bytes of a name as the trace prints it, two lowercase hexadecimal digits each.
inline std::string hex(const char* text) {
  std::string h;
  char b[3];
  for (const char* c = text; *c != '\0'; ++c) std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*c)), h += b;
  return h;
}

// The player's state after a logic step, from its move line.
struct Move {
  unsigned status = 0;
  double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
  bool known = false;
};
// A move line ("[trace] f<step> move st ..."): its step and the player's state.
inline bool read_move(const std::string& line, unsigned* step, Move* m) {
  if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf vel %lf %lf %lf", step, &m->status, &m->x, &m->y,
                  &m->z, &m->vx, &m->vy, &m->vz) != 8)
    return false;
  m->known = true;
  return true;
}

// The move trace's last step so far (0 before its first line).
inline std::size_t last_step(const std::string& out) {
  const std::size_t at = out.rfind(" move st ");
  const std::size_t line = at == std::string::npos ? std::string::npos : out.rfind("[trace] f", at);
  return line == std::string::npos ? 0 : std::strtoul(out.c_str() + line + 9, nullptr, 10);
}

}  // namespace run_trace
