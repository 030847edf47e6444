// Builtins of the event scripts that act on the stage: the director's time limit, stage changes and
// talk partner, the first pad, the goop, music and sounds, the wood boxes and the watermelon's goal.
#pragma once

class TSpcScript;

void bindStageNatives(TSpcScript& script);
