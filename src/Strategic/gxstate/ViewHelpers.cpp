#include "Strategic/gxstate/ViewHelpers.h"

#include "Z3D/Z3DSys.h"

void resetModelGXState() { gZ3DSys.resetDrawState(); }
