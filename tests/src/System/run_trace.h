// Pieces of the real program's trace that the enemy run tests read alike: object names as the
// trace prints them (hexadecimal bytes), the move trace's per-step line, the last step logged and a
// family's lines tied to their steps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

// A family's trace lines, each with the logic step it belongs to (the step whose move line follows
// it), and the player's moves by step. `Line` has `who` (the object's name in hex) and `step`.
template <class Line>
struct StepTrace {
  std::vector<Line> lines;
  std::vector<Move> moves;  // by step

  const Move* move_at(std::size_t step) const {
    return step < moves.size() && moves[step].known ? &moves[step] : nullptr;
  }
  // The lines of the object named `name`.
  std::vector<Line> of(const char* name) const {
    const std::string who = hex(name);
    std::vector<Line> out;
    for (const Line& l : lines)
      if (l.who == who) out.push_back(l);
    return out;
  }
};

// Reads the program's output: a line starting with `prefix` is given to `parse(line, &entry)`,
// which says whether it was one of the family's; move lines give the steps.
template <class Line, class Parse>
StepTrace<Line> read_step_trace(const std::string& out, const char* prefix, Parse parse) {
  StepTrace<Line> t;
  std::vector<std::size_t> pending;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) {
      Line l;
      if (parse(line, &l)) {
        pending.push_back(t.lines.size());
        t.lines.push_back(l);
      }
      continue;
    }
    unsigned step = 0;
    Move m;
    if (read_move(line, &step, &m)) {
      if (step >= t.moves.size()) t.moves.resize(step + 1);
      t.moves[step] = m;
      for (std::size_t i : pending) t.lines[i].step = step;
      pending.clear();
    }
  }
  return t;
}

}  // namespace run_trace
