// Fuzz target: every message of a message file held in a buffer of exactly the input's size,
// copied as the file select copies it into its text boxes (buffers of 20, 128 and 1024 bytes, at
// most 20 characters or the buffer's size), and expanded as the option menu expands its help text
// (its marks coloured, its control codes kept whole, into 512 bytes). Nothing may be written past a
// buffer, and each text is terminated inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Screen/BmgMessage.h"
#include "Screen/CardLoadText.h"
#include "Screen/OptionMenu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  static constexpr std::uint32_t kCapacities[3] = {20, 128, 1024};
  std::vector<char> out(1024 + 16);
  for (std::uint32_t i = 0; i < 64; ++i) {
    const char* text = getBmgMessage(bytes.data(), static_cast<std::uint32_t>(size), i, "fuzz.bmg");
    if (text == nullptr) continue;
    for (std::uint32_t capacity : kCapacities) {
      for (std::uint32_t chars : {20u, capacity}) {
        std::memset(out.data(), 0x55, out.size());
        const std::uint32_t n = copyMessageText(out.data(), capacity, text, chars);
        if (n >= capacity || out[n] != '\0') std::abort();
        for (std::size_t k = capacity; k < out.size(); ++k) {
          if (out[k] != 0x55) std::abort();
        }
      }
    }
    std::memset(out.data(), 0x55, out.size());
    expandOptionHelp(text, out.data(), TOptionMenu::kHelpBytes);
    if (std::memchr(out.data(), 0, TOptionMenu::kHelpBytes) == nullptr) std::abort();
    for (std::size_t k = TOptionMenu::kHelpBytes; k < out.size(); ++k) {
      if (out[k] != 0x55) std::abort();
    }
  }
  return 0;
}
