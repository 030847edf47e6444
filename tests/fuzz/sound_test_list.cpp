// Fuzz target of the KVR_PORT_SE_TEST list reader: any text is read without fault into entries of
// finite distances and angles, never more entries than the text has commas plus one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/sound_test_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto entries = port::sound::parse_sound_test(text);
  std::size_t commas = 0;
  for (char c : text) commas += c == ',' ? 1 : 0;
  if (entries.size() > commas + 1) std::abort();
  for (const auto& e : entries) {
    if (!std::isfinite(e.distance) || !std::isfinite(e.degrees)) std::abort();
    if (!e.positioned && (e.distance != 0.0f || e.degrees != 0.0f)) std::abort();
  }
  return 0;
}
