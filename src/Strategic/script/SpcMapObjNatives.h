// Builtins of the event scripts that act on map objects: the one-up mushroom, the shines scripts
// make appear (with or without a demo camera), the wood boxes by number, the creature's event egg
// and the carried nozzle.
#pragma once

class TSpcScript;

void bindMapObjNatives(TSpcScript& script);
