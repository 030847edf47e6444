// The pause menu and the console strings over pane trees made in memory, in a world that records
// what they ask of the stage. `draw` frames also draw the screens, which places the panes' world
// rectangles (where the screens start their effects).
#pragma once

#include <string>

#include "Screen/ConsoleStr.h"
#include "Screen/PauseMenu.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/screen_world_rig.h"

namespace screen_rig {

constexpr std::uint32_t kStart = 0x01, kUp = 0x02, kDown = 0x04, kA = 0x20, kB = 0x40;

inline std::uint32_t id(const char* s) {
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

inline Z2DPicturePane* picture(Z2DPaneNode* parent, const char* name, ZTLRect rect) {
  auto* p = new Z2DPicturePane();
  p->mId = id(name);
  p->mRect = rect;
  parent->mChildren.append(&p->mParentLink);
  return p;
}

// The whole 640 x 480 screen as the pass's viewport and scissor.
inline TGfxContext drawContext() {
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 480};
  context.scissorRect = {0, 0, 640, 480};
  return context;
}

// Items 'tx_1'..'tx_3' at (200, 200 + 40i)-(329, 230 + 40i), the first with highlight red 0xF0.
struct Menu {
  explicit Menu(std::uint8_t area, bool japan = false) {
    world.areaNumber = area;
    world.japan = japan;
    picture(&screen, "mask", {0, 0, 640, 480})->mAlpha = 180;
    new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("t_0"), {100, 50, 300, 90});
    new Z2DPaneNode(&screen, Z2DPaneNode::kKindPane, true, id("brek"), {0, 0, 640, 480});
    for (int k = 0; k < 5; ++k) picture(&screen, ("pa0" + std::to_string(k)).c_str(), {60 * k, 300, 60 * k + 50, 350})->mAngle = 10.0f * k;
    for (int i = 0; i < 3; ++i) {
      Z2DPicturePane* item = picture(&screen, ("tx_" + std::to_string(i + 1)).c_str(), {200, 200 + 40 * i, 329, 230 + 40 * i});
      item->mWhiteColor = {0xF0, 0x40, 0x20, 0xFF};
    }
    for (const char* t : {"map", "task"}) {
      auto* b = new Z2DTextBoxPane(id(t), ZTLRect{0, 0, 200, 30}, nullptr, "", 2, 2);
      screen.mChildren.append(&b->mParentLink);
    }
    menu.mWorld = &world;
    menu.bind(&screen, nullptr);
    menu.takeHomes();
    menu.setPad(&pad);
  }
  void frame(std::uint32_t press = 0, bool draw = false) {
    pad.mActionsStarted = press;
    TGfxContext context = drawContext();
    menu.perform(draw ? 0x9 : 0x1, context);
  }
  void open() {
    menu.reset();
    for (int i = 0; i < 200 && menu.mState != TPauseMenu::kMenu; ++i) frame();
  }
  screen_rig::World world;
  Z2DScreen screen;
  TPlayerPad pad{0};
  TPauseMenu menu{"<TPauseMenu>"};
};

inline std::uint32_t id4(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 | std::uint32_t(std::uint8_t(c)) << 8 |
         std::uint8_t(d);
}

// Letters 'go00'.., 'sg00'.., 'ms00'.. at (40i, 200)-(40i + 32, 240).
struct Console {
  explicit Console(std::int32_t language = 0) {
    world.state = 4;
    world.flags[0xA0001] = language;
    for (char a : {'g', 's', 'm'}) {
      const char b = a == 'g' ? 'o' : a == 's' ? 'g' : 's';
      for (int i = 0; i < 12; ++i) {
        auto* p = new Z2DPicturePane();
        p->mId = id4(a, b, char('0' + i / 10), char('0' + i % 10));
        p->mRect = {40 * i, 200, 40 * i + 32, 240};
        bigText.mChildren.append(&p->mParentLink);
      }
    }
    for (const char* n : {"msk1", "msk2", "wp_l", "wp_r"}) {
      const bool top = n[3] == '1';
      new Z2DPaneNode(&intro, Z2DPaneNode::kKindPane, true, id4(n[0], n[1], n[2], n[3]),
                      top ? ZTLRect{0, 0, 640, 100} : ZTLRect{0, 380, 640, 480});
    }
    for (std::uint32_t t : {0x6D6170u, id4('s', 't', 'r', 'y')}) {
      auto* b = new Z2DTextBoxPane(t, ZTLRect{0, 0, 300, 30}, nullptr, "", 2, 2);
      intro.mChildren.append(&b->mParentLink);
    }
    text.mWorld = &world;
    text.bind(&bigText, &intro, nullptr);
  }
  // Frames until the phase (or, with `state`, the state) is reached; the count, -1 past the limit.
  int until(std::int32_t phase, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (text.mIntroPhase == phase) return i;
      frame();
    }
    return -1;
  }
  void frame(bool draw = false) {
    TGfxContext context = drawContext();
    text.perform(draw ? 0x9 : 0x1, context);
  }
  screen_rig::World world;
  Z2DScreen bigText, intro;
  ConsoleStr text{"<ConsoleStr>"};
};

}  // namespace screen_rig
