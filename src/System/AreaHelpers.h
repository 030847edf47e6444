// Small queries on area numbers: the area group, the Shine of an extra area and the application's
// area range check.
#pragma once

#include <cstdint>

// Area group (0 to 9) of an area. Areas past the table (64 and above) have no group of their own
// and answer group 0.
std::uint8_t getAreaGroup(std::uint32_t area);
// The Shine of an extra area (areas 21 to 52), 255 for every other area.
std::uint8_t getExAreaShineId(std::uint32_t area);
// Whether the application's current area is 21 to 52 (with the application, System/Application.cpp).
bool isArea21To52();
