// What differs between the three programs: the build region, the program's name and version.
#pragma once

namespace port {

// Build regions, numbered as the game's behaviour switch numbers them.
enum class Region : int { Japan = 0, Europe = 1, US = 2 };

Region build_region();
const char* build_region_name();  // "US", "EU" or "JP"
const char* program_name();       // "kvr_port", "kvr_port_eu" or "kvr_port_jp"
const char* program_version();

}  // namespace port
