// The boot choice screen's texts from its message file.
#include "Screen/BmgMessage.h"
#include "Screen/CardLoadText.h"
#include "Screen/ProgSelect.h"

std::uint32_t bootChoiceText(char* out, std::uint32_t capacity, const void* messages, std::uint32_t available,
                             std::uint32_t index, const char* name) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  const char* text = messages != nullptr ? getBmgMessage(messages, available, index, name) : nullptr;
  return text != nullptr ? copyMessageText(out, capacity, text, capacity - 1) : 0;
}
