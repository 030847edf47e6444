// Build configuration of Dear ImGui for the layer: FreeType glyphs, and file access through the
// layer's SDL streams (nimbus::io) instead of the C library.
#pragma once

#define IMGUI_ENABLE_FREETYPE
// The render worker draws a frame's GUI while the main thread builds the next one; the debug
// tools' allocation statistics are unguarded counters that every allocation on both would touch.
#define IMGUI_DISABLE_DEBUG_TOOLS
// No window shows the demo or its style editor; compiling their 10,000 lines cost each tree 4-5 s.
#define IMGUI_DISABLE_DEMO_WINDOWS
#define IMGUI_DISABLE_DEFAULT_FILE_FUNCTIONS

struct SDL_IOStream;
typedef SDL_IOStream* ImFileHandle;
ImFileHandle ImFileOpen(const char* filename, const char* mode);
bool ImFileClose(ImFileHandle file);
unsigned long long ImFileGetSize(ImFileHandle file);
unsigned long long ImFileRead(void* data, unsigned long long size, unsigned long long count, ImFileHandle file);
unsigned long long ImFileWrite(const void* data, unsigned long long size, unsigned long long count,
                               ImFileHandle file);
