// Builtins of the event scripts that act on the current player: its nozzle and head gear, talks,
// waits, warps and miss, the cube volumes it stands in, the object put in front of it, and the
// first pad's input invalidation.
#pragma once

class TSpcScript;

void bindPlayerNatives(TSpcScript& script);
