// Key names of the [keyboard] section and the hot-key settings: SDL's scancode names.
#include <string>

#include <SDL3/SDL_keyboard.h>

#include "port/settings.h"

namespace port::settings {

std::string scancode_to_name(std::int32_t scancode) {
  if (scancode <= 0 || scancode >= 512) return "none";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  return name != nullptr && name[0] != '\0' ? name : "none";
}

std::int32_t scancode_from_name(std::string_view name) {
  const std::string text(name);
  return static_cast<std::int32_t>(SDL_GetScancodeFromName(text.c_str()));
}

}  // namespace port::settings
