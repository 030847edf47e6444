// Builtins of the event scripts that act on map objects: the one-up mushroom, the shine an NPC hands
// over without a demo, the wood boxes by number, the creature's event egg and the carried nozzle.
#pragma once

class TSpcScript;

void bindMapObjNatives(TSpcScript& script);
