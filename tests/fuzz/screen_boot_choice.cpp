// Fuzz target: the boot choice screen's texts from a message file held in a buffer of exactly the
// input's size: the question into its 256 bytes and each choice into its 32, for every message the
// screen reads and a few beyond. Nothing may be written past a buffer, and each text is terminated
// inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Screen/ProgSelect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<char> out(ProgSelect::kQuestionBytes + 16);
  for (std::uint32_t capacity : {ProgSelect::kQuestionBytes, ProgSelect::kChoiceBytes}) {
    for (std::uint32_t index = 0; index < 8; ++index) {
      std::memset(out.data(), 0x55, out.size());
      const std::uint32_t n = bootChoiceText(out.data(), capacity, bytes.data(), static_cast<std::uint32_t>(size), index,
                                             "progmessage_en.bmg");
      if (n >= capacity || out[n] != '\0') std::abort();
      for (std::size_t k = capacity; k < out.size(); ++k) {
        if (out[k] != 0x55) std::abort();
      }
    }
  }
  return 0;
}
