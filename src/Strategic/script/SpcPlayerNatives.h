// Builtins of the event scripts about the player: whether it stands in a volume of the area cube
// table or of a fast cube table, and the first pad's input invalidation.
#pragma once

class TSpcScript;

void bindPlayerNatives(TSpcScript& script);
