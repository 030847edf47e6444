#include "port/card_probe.h"

#include "nimbus/card/card_api.h"

namespace port {

std::int32_t card_probe_slot(std::int32_t slot) {
  const std::int32_t result = CARDSlotResultCode(slot);
  // Only this slot's card counts: a card in the other slot must not make an empty one look mounted.
  if (result == -3 && CARDIsCardPresent(slot) == 1) return 0;
  return result;
}

}  // namespace port
