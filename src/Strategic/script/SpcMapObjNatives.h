// Builtins of the event scripts that act on map objects: the one-up mushroom, the shines scripts
// make appear (with or without a demo camera), and the wood boxes by number.
#pragma once

class TSpcScript;

void bindMapObjNatives(TSpcScript& script);
