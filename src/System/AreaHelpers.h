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

// The stage tables' Shine numbers, one table for every screen that counts them (score, scenario
// select, guide): -1 where a group or area has none.
// Shine of scenario 0..7 of an area group (groups 2 to 9).
std::int32_t getScenarioShine(std::uint32_t group, std::int32_t scenario);
// The 100-coin Shine of an area group (groups 1 to 8), and of an area by its group.
std::int32_t getGroupHundredCoinShine(std::uint32_t group);
std::int32_t getHundredCoinShine(std::uint32_t area);
// The two extra Shines of an area group (groups 2 to 8), after its eight scenario Shines, and of an
// area by its group.
void getGroupExtraShines(std::uint32_t group, std::int32_t out[2]);
void getExtraShines(std::uint32_t area, std::int32_t out[2]);
