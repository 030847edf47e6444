#include "System/GXHooks.h"

#include "Z3D/Z3DPort.h"
#include "port/main.h"

void installModelDisplayLists() { Z3DPort().callDisplayList = &port::call_display_list; }
