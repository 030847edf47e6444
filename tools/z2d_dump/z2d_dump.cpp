// Text dumps of pane trees.
#include "tools/z2d_dump/z2d_dump.h"

#include <cstdio>

#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"

namespace kvr::z2d_dump {
namespace {

// Turns a pane tree into indented text, one line per pane, parents before children. `dumpTree`
// starts `dumpPane` at depth 0 with an empty string that the whole recursion appends to. Each call
// writes the common fields, adds details chosen by the pane's dynamic type, then visits the
// children in sibling order. World rectangles and alphas are only read here, so they are as
// current as the caller's last draw.
const char* kindName(std::uint16_t kind) {
  switch (kind) {
    case Z2DPaneNode::kKindScreen: return "screen";
    case Z2DPaneNode::kKindPane: return "pane";
    case Z2DPaneNode::kKindWindow: return "window";
    case Z2DPaneNode::kKindPicture: return "picture";
    case Z2DPaneNode::kKindTextBox: return "textbox";
    default: return "other";
  }
}

// Takes the highest byte first: 0x41420043 becomes "AB.C".
std::string idText(std::uint32_t id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(id >> shift);
    text += c >= 0x20 && c < 0x7F ? c : '.';
  }
  return text;
}

std::string rectText(const ZTLRect& r) {
  // Four 32-bit numbers of up to 11 characters, three separators and the terminator need 48 bytes.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d,%d-%d,%d", r.x1, r.y1, r.x2, r.y2);
  return buffer;
}

// Printable bytes as they are, others as \xNN.
std::string quoted(const char* text) {
  std::string out = "\"";
  // A null text gives an empty pair of quotes.
  for (const char* p = text; p != nullptr && *p != 0; ++p) {
    // Without the unsigned cast, a byte such as 0xE9 could be sign-extended and print as FFFFFFE9.
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out + "\"";
}

void dumpPane(const Z2DPaneNode& pane, int depth, std::string& out) {
  char line[256];
  // The empty string padded to `depth * 2` makes the indent. Overlong output is cut to the buffer,
  // not written past it.
  std::snprintf(line, sizeof line, "%*s%s '%s' vis %u rect %s world %s alpha %u/%u", depth * 2, "", kindName(pane.mKind),
                idText(pane.mId).c_str(), pane.mVisible, rectText(pane.mRect).c_str(),
                rectText(pane.mWorldRect).c_str(), pane.mAlpha, pane.mWorldAlpha);
  out += line;
  // Tests the object's real type, not `mKind`, so a pane labelled "other" can still show its
  // details.
  if (const auto* picture = dynamic_cast<const Z2DPicturePane*>(&pane)) {
    std::snprintf(line, sizeof line, " textures %u binding %u mirror %u rotate %u palette %s", picture->mTextureCount,
                  picture->mBinding, picture->mMirror, picture->mRotate90, picture->mPalette != nullptr ? "yes" : "no");
    out += line;
  } else if (const auto* text = dynamic_cast<const Z2DTextBoxPane*>(&pane)) {
    std::snprintf(line, sizeof line, " font %s size %dx%d line %d align %u/%u text ", text->mFont != nullptr ? "yes" : "no",
                  text->mFontSizeX, text->mFontSizeY, text->mLineSpacing, text->mHAlign, text->mVAlign);
    // The text is joined as a string instead of going through `line`, so long text is not cut at
    // 255 characters.
    out += line + quoted(text->text());
  } else if (const auto* window = dynamic_cast<const Z2DWindowPane*>(&pane)) {
    int frames = 0;
    // Counts only the frame textures that are present; null slots are skipped.
    for (const Z2DFrameTexture* t : window->mFrameTextures) frames += t != nullptr ? 1 : 0;
    std::snprintf(line, sizeof line, " content %s frames %d min %dx%d", rectText(window->mContentRect).c_str(), frames,
                  window->mMinWidth, window->mMinHeight);
    out += line;
  }
  out += '\n';
  for (const Z2DPaneNode* child = pane.firstChild(); child != nullptr; child = child->nextSibling()) {
    dumpPane(*child, depth + 1, out);
  }
}

}  // namespace

std::string dumpTree(const Z2DPaneNode& root) {
  std::string out;
  dumpPane(root, 0, out);
  return out;
}

}  // namespace kvr::z2d_dump
