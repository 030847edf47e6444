// Builtins of the event scripts that act on map objects: the one-up mushroom, the shine an NPC hands
// over without a demo, and the wood boxes by number.
#pragma once

class TSpcScript;

void bindMapObjNatives(TSpcScript& script);
