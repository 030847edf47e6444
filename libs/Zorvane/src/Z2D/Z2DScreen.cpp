// Screens: the layout parser of both encodings and the drawing of the tree.
#include "Z2D/Z2DScreen.h"

#include <new>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"

namespace {

// Parses a layout stream into the pane tree below the screen, and draws the screen's fill and that
// tree. readLayout enters build, which chooses the block or the record encoding once at the top
// level and passes the work to buildBlocks or buildRecords. Both call build again for a level of
// children, so the three recurse together and share the stream position and mDepth. A result other
// than kLevelEnd goes up through the levels unchanged: -1 is a normal end of the whole layout, a
// positive value a broken one. drawScreen picks the drawing context, and drawSelf paints the
// background.
constexpr std::uint32_t kMagic = Z2DFourCC("SCRN");
constexpr std::uint32_t kTypeBlo1 = Z2DFourCC("blo1");
constexpr std::uint32_t kInf1 = Z2DFourCC("INF1");
constexpr std::uint32_t kPan1 = Z2DFourCC("PAN1"), kPic1 = Z2DFourCC("PIC1"), kTbx1 = Z2DFourCC("TBX1"),
                        kWin1 = Z2DFourCC("WIN1");
constexpr std::uint32_t kBgn1 = Z2DFourCC("BGN1"), kEnd1 = Z2DFourCC("END1"), kExt1 = Z2DFourCC("EXT1");
// Record codes besides the pane kinds.
enum : std::uint16_t { kRecordEnd = 0, kRecordBegin = 1, kRecordLevelEnd = 2 };

// Each byte is widened before its shift, so a first byte of 0x80 or more does not reach the sign
// bit of an int. The bytes 00 00 01 20 give 0x120, which is 288 on any host.
std::uint32_t be32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// A pane of a layout kind, read under `parent`; null when no memory was left.
Z2DPaneNode* readPane(std::uint16_t kind, Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool blockFormat) {
  // Kinds outside the three named ones become plain panes, so callers sort out control and unknown
  // codes first.
  switch (kind) {
    case Z2DPaneNode::kKindWindow: return new (std::nothrow) Z2DWindowPane(parent, stream, blockFormat);
    case Z2DPaneNode::kKindPicture: return new (std::nothrow) Z2DPicturePane(parent, stream, blockFormat);
    case Z2DPaneNode::kKindTextBox: return new (std::nothrow) Z2DTextBoxPane(parent, stream, blockFormat);
    default: return new (std::nothrow) Z2DPaneNode(parent, stream, blockFormat);
  }
}

}  // namespace

Z2DScreen::Z2DScreen() : Z2DPaneNode(nullptr, kKindScreen, true, Z2DFourCC("root"), ZTLRect{0, 0, 640, 480}) {}

// The default constructor runs first, so the early returns leave a complete empty screen.
Z2DScreen::Z2DScreen(const char* layoutName, ZCOArchive* archive) : Z2DScreen() {
  void* layout = ZCOFileLoader::getResourceByName(layoutName, archive);
  if (layout == nullptr) return;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(layout, archive);
  // A resource no volume gives a size for is not read: its end is unknown.
  if (size == 0xFFFFFFFFu || size > 0x7FFFFFFFu) return;
  ZSPMemoryInputStream stream(layout, static_cast<std::int32_t>(size));
  // User panes stay off here: during construction a virtual call reaches this class's hooks, not
  // those of a derived screen. A derived screen that needs its hooks calls readLayout once it is
  // constructed.
  stopIfBroken(readLayout(stream, false));
}

std::int32_t Z2DScreen::readLayout(ZSPRandomInputStream& stream, bool allowUserPanes) {
  mDepth = 0;
  const std::int32_t result = build(this, stream, allowUserPanes, true, false, nullptr);
  // Both normal ends, 0 and -1, become 0; only the positive stop values get through.
  return result > 0 ? result : 0;
}

void Z2DScreen::stopIfBroken(std::int32_t result) {
  // Tested before the general case because kUnknownPane is positive too and has its own message.
  if (result == kUnknownPane) {
    OSPanic("libs/Zorvane/src/Z2D/Z2DScreen", kUnknownPane, "There is a unknown pane in SCRN resource\n");
  }
  if (result > 0) OSPanic("Z2DScreen", result, "SCRN resource is broken.\n");
}

std::int32_t Z2DScreen::build(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes, bool topLevel,
                              bool blockFormat, std::int32_t* blockEnd) {
  std::int32_t topEnd = 0;
  if (topLevel) {
    // The record encoding carries no screen colour, so there this value stands; the block encoding
    // replaces it below.
    mColor = kZ2DClear;
    std::uint8_t magic[4];
    // Peeked and not read, because a stream without the magic is a record layout that starts at
    // this very byte.
    if (stream.peek(magic, 4) == 4 && be32(magic) == kMagic) {
      stream.skip(4);
      if (Z2DReadU32(stream) != kTypeBlo1) return kLayoutEnd;
      // The magic, the type and these 24 bytes make 32, so the INF1 tag is read at offset 32 of
      // the layout. The next skip passes over the four bytes after the tag, and the width starts
      // at offset 40.
      stream.skip(24);
      if (Z2DReadU32(stream) != kInf1) return kLayoutEnd;
      stream.skip(4);
      const std::int16_t width = Z2DReadS16(stream), height = Z2DReadS16(stream);
      mColor = Z2DReadColor(stream);
      mRect = {0, 0, width, height};
      blockFormat = true;
      blockEnd = &topEnd;
    } else {
      blockFormat = false;
    }
  }
  // For a call that starts below the top level without an end of its own: buildBlocks writes
  // through the pointer without testing it.
  if (blockFormat && blockEnd == nullptr) blockEnd = &topEnd;
  // Nesting is bounded so that a layout cannot exhaust the stack of the parser or of the tree's
  // recursive operations.
  if (mDepth >= kMaxDepth) return blockFormat ? kBrokenTag : kBrokenCode;
  // The top level counts too: it is entered at depth 0, so 128 levels can be open at once and a
  // 129th is refused.
  ++mDepth;
  const std::int32_t result = blockFormat ? buildBlocks(parent, stream, allowUserPanes, blockEnd)
                                          : buildRecords(parent, stream, allowUserPanes, topLevel);
  --mDepth;
  return result;
}

std::int32_t Z2DScreen::buildBlocks(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes,
                                    std::int32_t* blockEnd) {
  // Starts as the parent, so a BGN1 that comes before any pane puts its children under the parent
  // itself.
  Z2DPaneNode* last = parent;
  for (;;) {
    const std::int32_t start = stream.position();
    std::uint8_t header[4];
    if (stream.read(header, 4) != 4) return kBrokenTag;
    const std::uint32_t tag = be32(header);
    if (stream.peek(header, 4) != 4) return kBrokenSize;
    const std::uint32_t size = be32(header);
    // Back to the tag, because the readers below get the stream at the start of the block, header
    // included.
    stream.seek(start, kZSPSeekStart);
    // A block shorter than its own header would be read again and again.
    if (size < 8) return kBrokenSize;
    // Added in 64 bits: start 100 with size 0xFFFFFFFF gives 4294967395, which would not fit the
    // stream's 32-bit positions and is cut to the stream's length.
    const std::int64_t end = std::int64_t{start} + size;
    *blockEnd = end < stream.length() ? static_cast<std::int32_t>(end) : stream.length();
    if (tag == kEnd1) {
      // Moves past the end mark first, so the level above goes on with the block after it.
      stream.seek(*blockEnd, kZSPSeekStart);
      return kLevelEnd;
    }
    if (tag == kExt1) return kLayoutEnd;
    if (tag == kBgn1) {
      stream.seek(*blockEnd, kZSPSeekStart);
      // The nested level writes its block ends through the same pointer. With BGN1 ending at 208
      // and the matching END1 ending at 408, *blockEnd is 408 on return, and the seek at the
      // loop's end goes there and not back to 208.
      const std::int32_t nested = build(last, stream, allowUserPanes, false, true, blockEnd);
      if (nested != kLevelEnd) return nested;
    } else if (tag == kPan1 || tag == kPic1 || tag == kTbx1 || tag == kWin1) {
      const std::uint16_t kind = tag == kPic1 ? kKindPicture : tag == kTbx1 ? kKindTextBox
                                 : tag == kWin1 ? kKindWindow : kKindPane;
      // Without memory the block is merely skipped, as its size is known, and `last` stays the
      // previous pane.
      if (Z2DPaneNode* pane = readPane(kind, parent, stream, true)) last = pane;
    } else if (allowUserPanes) {
      if (Z2DPaneNode* pane = createUserBlock(tag, parent, stream)) last = pane;
    }
    // The next block is found from the size in the header, however many bytes the pane's reader or
    // the hook consumed.
    stream.seek(*blockEnd, kZSPSeekStart);
  }
}

// Records carry no length: each reader has to leave the stream exactly at the next code. `last`
// works as in buildBlocks.
std::int32_t Z2DScreen::buildRecords(Z2DPaneNode* parent, ZSPRandomInputStream& stream, bool allowUserPanes,
                                     bool topLevel) {
  Z2DPaneNode* last = parent;
  for (;;) {
    std::uint8_t header[2];
    if (stream.peek(header, 2) != 2) return kBrokenCode;
    const auto code = static_cast<std::uint16_t>(header[0] << 8 | header[1]);
    const std::int32_t start = stream.position();
    switch (code) {
      case kRecordEnd: return kLayoutEnd;
      case kRecordBegin: {
        // Begin and level-end marks take four bytes, of which only the first two are looked at.
        stream.skip(4);
        const std::int32_t nested = build(last, stream, allowUserPanes, false, false, nullptr);
        if (nested != kLevelEnd) return nested;
        break;
      }
      case kRecordLevelEnd: stream.skip(4); return kLevelEnd;
      case kKindPane:
      case kKindWindow:
      case kKindPicture:
      case kKindTextBox: {
        Z2DPaneNode* pane = readPane(code, parent, stream, false);
        // Without the pane the record cannot be skipped: its length is known only to its reader.
        if (pane == nullptr) return kBrokenCode;
        last = pane;
        // This encoding has no screen size of its own, so a plain pane at the top level supplies
        // it; a later one there replaces it.
        if (code == kKindPane && topLevel) mRect = {0, 0, pane->width(), pane->height()};
        break;
      }
      default: {
        // An unknown block can be skipped by its size, an unknown record cannot, so here the
        // layout stops.
        if (!allowUserPanes) return kUnknownPane;
        if (Z2DPaneNode* pane = createUserPane(code, parent, stream)) last = pane;
        // A hook that read nothing would be asked about the same record forever.
        if (stream.position() == start) return kUnknownPane;
        break;
      }
    }
  }
}

Z2DPaneNode* Z2DScreen::createUserBlock(std::uint32_t, Z2DPaneNode*, ZSPRandomInputStream&) { return nullptr; }

Z2DPaneNode* Z2DScreen::createUserPane(std::uint16_t, Z2DPaneNode*, ZSPRandomInputStream&) {
  OSPanic("libs/Zorvane/src/Z2D/Z2DScreen", 270, "There is a unknown pane in SCRN resource\n");
}

Z2DPaneNode* Z2DScreen::search(std::uint32_t id) { return id == 0 ? nullptr : Z2DPaneNode::search(id); }

// The position arguments are not used: the matrix alone places the quad.
void Z2DScreen::drawSelf(std::int32_t, std::int32_t, const float matrix[3][4]) {
  // Nothing to see: a fill blended by alpha 0 leaves colour and alpha as they are.
  if (mColor.a == 0) return;
  Z2DPassVertexColour();
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXUploadPosMatrix(matrix, 0);
  Z2DBlendAlpha();
  const std::uint32_t colour = Z2DColorWord(mColor);
  const auto w = static_cast<std::int16_t>(width()), h = static_cast<std::int16_t>(height());
  // Four vertices are announced, and each sends its position and then its colour, in keeping with
  // the two attributes described above.
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3s16(0, 0, 0);
  GXVtxClr1u32(colour);
  GXVtxPos3s16(w, 0, 0);
  GXVtxClr1u32(colour);
  GXVtxPos3s16(w, h, 0);
  GXVtxClr1u32(colour);
  GXVtxPos3s16(0, h, 0);
  GXVtxClr1u32(colour);
  GXEnd();
}

void Z2DScreen::drawScreen(std::int32_t x, std::int32_t y, const Z2DDrawContext* context) {
  if (context != nullptr) {
    // A caller's context is not applied here, only its scissor is set again once the tree is
    // drawn.
    Z2DDrawContext saved(*context);
    drawTree(x, y, *context, mClipEnabled != 0);
    saved.applyScissor();
  } else {
    Z2DOrthoContext ortho(0, 0, kZ2DScreenWidth, kZ2DScreenHeight);
    ortho.applyPort();
    drawTree(x, y, ortho, mClipEnabled != 0);
    ortho.applyScissor();
  }
  Z2DPassVertexColour();
  GXSetFaceCulling(0);
}
