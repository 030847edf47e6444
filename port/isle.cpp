/*
 * Keeps one draw callback and runs it on request.
 */
#include "port/isle.h"

namespace port::isle {
namespace {

void (*g_debug_section)() = nullptr;

}  // namespace

// The last call wins; null removes the callback.
void set_debug_section(void (*draw)()) { g_debug_section = draw; }

void draw_debug_section() {
  if (g_debug_section != nullptr) g_debug_section();
}

}  // namespace port::isle
