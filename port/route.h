// Test aids beside the controller read: the route runner (KVR_PORT_ROUTE), the story presets that
// write game progress into the flag store, the navigation graph the walker follows
// (KVR_PORT_NAV or a stage graph) and the object trace.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "port/automation.h"

struct PADStatusRecord;

namespace port {

namespace route {

struct Step {
  char condition[8] = {};
  float args[4] = {};
  std::int32_t arg_count = 0;
  std::int32_t first_int = 0;
  char object[64] = {};
  std::uint16_t held = 0, tapped = 0, pulsed = 0;
  std::int32_t tap_period = 10, pulse_period = 60;
  std::int32_t stick_angle = -1;
  bool has_walk_point = false;
  float walk_x = 0, walk_z = 0;
  std::int32_t magnitude = 100;
  std::int32_t timeout = 0;
  bool stop = false, thru = false;
  std::int32_t line = 0;
};

inline constexpr std::size_t kMaxSteps = 1024;

// The steps of a route text (at most kMaxSteps).
std::vector<Step> parse(std::string_view text);
// Buttons joined by "+": names of the button table or hexadecimal numbers (31 characters used).
std::uint16_t parse_buttons(std::string_view text);
// Reads the route file on the first call, then runs the current step once per game frame.
void run(PADStatusRecord* status);
// Forgets the route; the variable is read again on the next call.
void reset();

}  // namespace route

// Writes the progress a preset text lists into the flag store.
void story_flag_presets(std::string_view text);
void story_flag_expand(std::string_view text, int depth);

namespace nav {

struct Graph {
  std::int32_t node_count = 0;
  float nodes[64][3] = {};
  std::int16_t link_counts[64] = {};
  std::uint16_t links[64][8] = {};
};
inline constexpr std::uint16_t kJumpLink = 0x4000;

// Reads a graph written as "x,y,z ... ; a-b a>b a^b ...".
void parse(std::string_view text, Graph* out);
// KVR_PORT_NAV, parsed on the first call: 1 and a copy when it holds at least 2 nodes.
int load(Graph* out);

// A stage graph: per node its position and link targets.
struct StageNode {
  std::int16_t x, y, z;
  std::int32_t link_count;
  const std::int32_t* links;
};
int build_from_graph(const StageNode* nodes, std::int32_t node_count, Graph* out);

// The ground point to walk to next from the player toward the goal; outputs untouched when none.
// Keeps condition bit 25 of the automation state.
void next_point(const Graph& graph, const automation::Vec3& player, const automation::Vec3& goal, float* out_x,
                float* out_z);
void reset();

}  // namespace nav

// One trace line per loaded object when KVR_PORT_TRACE contains "obj".
void trace_object(const char* kind, const char* second, const std::uint8_t* name, std::size_t name_length,
                  const automation::Vec3& pos);
// One "[machine] f<game frame> <text>" line when KVR_PORT_TRACE contains "machine": the turning
// machines' spins, stops and payouts (slot drums, small windmills, the water mill).
bool trace_machine_on();
void trace_machine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One "[<family>] f<game frame> <text>" line when KVR_PORT_TRACE contains the family's name: the
// per-frame values of a family of objects ("mapobj8": bridge boards' heights, palm leaves' bends).
bool trace_family_on(const char* family);
void trace_family(const char* family, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace port
