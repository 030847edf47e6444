/*
 * Manages fixed-size text buffers in text boxes and finds message files by folder.
 * ensureTextCapacity should run before writeText, because it judges a buffer by the string in it.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "Screen/ScreenCommon.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"

void ensureTextCapacity(Z2DTextBoxPane* box, std::uint32_t capacity) {
  if (box == nullptr || capacity == 0) return;
  const char* current = box->text();
  // String length stands in for buffer size: for capacity 32, a 31-character string keeps its
  // buffer and a 30-character one gets a new buffer.
  if (current == nullptr || std::strlen(current) + 1 < capacity) {
    // The layout's buffer is too short: one buffer of the full size, once.
    char* blank = new (std::nothrow) char[capacity];
    if (blank == nullptr) return;
    std::memset(blank, ' ', capacity - 1);
    blank[capacity - 1] = '\0';
    // The temporary is deleted straight after, so its pointer must not be kept.
    box->setText(blank);
    delete[] blank;
    return;
  }
  std::memset(box->mText, ' ', capacity - 1);
  box->mText[capacity - 1] = '\0';
}

void writeText(Z2DTextBoxPane* box, const char* text, std::uint32_t capacity) {
  if (box == nullptr || box->mText == nullptr || capacity == 0) return;
  const std::size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
  // memmove allows the source to lie inside the box's own buffer.
  if (length != 0) std::memmove(box->mText, text, length);
  box->mText[length] = '\0';
}

void* commonMessageFile(const char* file, bool common) {
  char path[64];
  std::snprintf(path, sizeof path, "%s%s", common ? "/common/2d/" : "/cmn2d/", file);
  return ZCOFileLoader::getResourceByPath(path);
}
