// Placeholder of the drop manager's entry points until the manager lands: every drop is taken.
#include "Player/ModelWater.h"

namespace modelwater {

std::int32_t emitWater(TWaterEmitParams& record) { return record.mNum.get() > 0 ? record.mNum.get() : 0; }

float typeAlive(std::int16_t type) { return 255.0f; }

}  // namespace modelwater
