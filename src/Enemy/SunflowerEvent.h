// The stage's sunflower event: each bloom of a burrower's flower wakes the next of the five
// sleeping sunflowers ("ひまわり0" to "ひまわり4") with its demo camera; the fifth brings out the
// sunflowers' shine 500 above the last one and ends the event (game flag 0x50003 cleared).
#pragma once

#include <cstdint>

// Game flag set while the sunflowers are asleep.
inline constexpr std::uint32_t kSunflowersAsleepFlag = 0x50003;
inline constexpr std::int32_t kSunflowerCount = 5;

// The count of sleeping sunflowers from the game flag (5 while it is set, else 0); the conductor
// sets it as a stage's objects are made.
void resetSunflowerEvent();
// Sunflowers still asleep.
std::int32_t sunflowersAsleep();
// One step of the event: nothing once none sleeps.
void advanceSunflowers();
