// Builtins of the event scripts that act on the stage: the director's time limit, stage changes and
// talk partner, the first pad, the goop, the boss, music and sounds, the wood boxes and the watermelon's goal.
#pragma once

#include <cstdint>

class TNameRef;
class TSpcInterpreter;
class TSpcScript;

void bindStageNatives(TSpcScript& script);

// The wood boxes are named by number, 0 to 99: visits the box of every number first to last that
// names one, in order (a number without a box is skipped). A huge range costs at most a hundred
// searches.
void SpcForEachWoodBox(TSpcInterpreter* interp, std::int32_t first, std::int32_t last,
                       void (*visit)(TNameRef* box, void* context), void* context);
