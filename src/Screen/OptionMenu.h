// The option menu of the title area: rumble, sound, subtitles and language, one below the other.
// The hero stays under the player's control while it is open: the main stick moves between the
// items and each jump changes the highlighted item's value. The title screen builds it once and
// drives it from its own perform pass (open, update, close, hasChanged, snapshot, draw).
// The build decides the items: Europe all four with per-language pictures and help; the US build
// the first three, Japan the first two, both with the layout's own pictures and texts and a rumble
// picture that plays test pulses after each change.
#pragma once

#include <cstdint>

#include "port/build_info.h"

#include "Screen/PaneAnim.h"
#include "Z3D/Z3DAnimation.h"
#include "Zutil/ZTLRect.h"

struct TGfxContext;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZCOArchive;
class ZTLFontBase;

// What the menu asks of its stage: flags, sounds, rumble, the sound output, the first pad's stick,
// the hero and the title camera's guide. Tests give their own.
class TOptionMenuWorld {
public:
  virtual ~TOptionMenuWorld() = default;
  virtual std::int32_t flag(std::uint32_t id) = 0;
  virtual void setFlag(std::uint32_t id, std::int32_t value) = 0;
  // A sound through the gate.
  virtual void sound(std::uint32_t id) = 0;
  // The sound item's demonstration sound: one at a time, held by the world.
  virtual void startDemoSound(std::uint32_t id) = 0;
  virtual void stopDemoSound() = 0;
  virtual void setRumbleEnabled(bool on) = 0;
  virtual void startRumble(std::int32_t type) = 0;
  virtual void clearRumble() = 0;
  virtual void setSoundOutputMode(std::int32_t mode) = 0;
  // The vertical axis of the first pad's main stick (positive up).
  virtual float stickY() = 0;
  virtual bool playerAirborne() = 0;
  // 1 while the hero is in the file-select region, 0 in the option region.
  virtual std::int32_t regionFlag() = 0;
  // Frames left of the camera's move after the last region change.
  virtual std::int32_t regionMoveFramesLeft() = 0;
  // The build whose menu this is: read once, at build.
  virtual port::Region buildRegion() = 0;
  // The rumble picture's test: its start (also when it cuts the one running short), each step (the
  // pane it shows, whether a pulse started), then its end.
  virtual void testStarted() {}
  virtual void testStep(std::uint32_t paneId, bool pulse) {}
  virtual void testEnded() {}
};

// The stage's world: the flag store, the sound gate, the application's rumble, the in-stage
// director's first pad, the player and the title camera's guide.
TOptionMenuWorld& stageOptionMenuWorld();

// The help text with its marks coloured: '*' and '@' become the text writer's escape sequences
// around the mark. Bounded as the glyph expansion is (see ScreenGlyphs.h).
void expandOptionHelp(const char* message, char* out, std::uint32_t capacity);

// One item's choices: exactly the current entry's pane is visible; the value is its index.
struct TOptionChoiceList {
  void show();
  void set(std::int32_t index);
  void advance();

  Z2DScreen* screen = nullptr;
  const std::uint32_t* ids = nullptr;
  std::int32_t count = 0;
  std::int32_t current = 0;
};

// The highlight of the current item, scaled about its centre by 1 + 0.05 sin(2 pi t / 120).
struct TOptionLabelPulse {
  void restart();
  void apply();
  void step();

  Z2DPaneNode* pane = nullptr;
  Z3DFramePlayer frames;
  ZTLRect base;
  float amplitude = 0.05f;
};

// A picture sequence of the sound item: each entry's pane stays duration x 120 frames.
struct TOptionFlipBook {
  struct Entry {
    std::uint32_t id;
    float duration;
  };
  void start();
  void hideAll();
  void step();

  Z2DScreen* screen = nullptr;
  Z3DFramePlayer frames;
  const Entry* entries = nullptr;
  std::int32_t count = 0;
  std::int32_t current = 0;
  float due = 0.0f;
};

struct TOptionItem {
  enum : std::int32_t { kCurrent = 0, kFading = 1, kInactive = 2 };
  static constexpr std::int32_t kMaxBubbles = 3;
  // Per-language pictures: the label first, then one per choice (none for the language item's).
  static constexpr std::int32_t kMaxPictures = 4;

  Z2DScreen* screen = nullptr;
  TAnimPane frame;
  std::uint8_t fullAlpha = 255;
  TOptionLabelPulse pulse;
  TOptionChoiceList choices;
  std::int32_t state = kInactive;
  // The sound item only.
  bool demo = false;
  Z3DFramePlayer demoTimer;
  // Picture sets by choice: the sound item's speakers, and outside Europe the rumble item's.
  TOptionFlipBook books[10];
  struct BookSet {
    TOptionFlipBook* first;
    std::int32_t count;
  } sets[3] = {};
  std::int32_t setCount = 0;
  // The rumble item: pulses follow its picture until the picture's sequence wraps.
  bool testPulse = false;
  // Japan: panes kept fully transparent.
  Z2DPaneNode* bubbles[kMaxBubbles] = {};
  std::int32_t bubbleCount = 0;
  Z2DPicturePane* pictures[kMaxPictures] = {};
  const void* images[kMaxPictures][5] = {};
  std::int32_t pictureCount = 0;
};

struct TOptionQuitArrow {
  Z2DScreen* screen = nullptr;
  Z2DPaneNode* pane = nullptr;
  ZTLRect base;
  std::int32_t fade = 1;
  std::int32_t bounce = 0;
  Z2DPicturePane* picture = nullptr;
  const void* images[5] = {};
};

class TOptionMenu {
public:
  enum : std::int32_t { kRumble = 0, kSound = 1, kSubtitles = 2, kLanguage = 3 };
  static constexpr std::uint32_t kRumbleFlag = 0x90000, kSoundFlag = 0xA0000, kSubtitleFlag = 0x90001,
                                 kLanguageFlag = 0xA0001;
  static constexpr std::uint32_t kHelpBytes = 512;
  static constexpr std::int32_t kHelpMessage = 28;

  TOptionMenu();
  // Once, on a fresh object, from the title screen's load: "option.blo" of the archive, the
  // message files and the per-language images of the mounted "option" volume.
  void build(ZCOArchive* archive, ZTLFontBase* font);
  // The same over a layout already read (tests); `messages` are the five files by language.
  void build(Z2DScreen* screen, ZTLFontBase* font, const void* const messages[5]);

  bool open();
  bool update();
  bool close();
  std::int32_t hasChanged() const;
  void snapshot();
  void draw(TGfxContext& context);

  void readValues();
  void storeValues();
  void navigate();
  void selectItem(std::int32_t item, bool immediate);
  void changeValue();
  void setHelpText();
  // The pictures of language l on the arrow and the items, the highlights widened to them.
  void applyLanguage(std::int32_t language);
  std::int32_t value(std::int32_t item) const { return mItems[item].choices.current; }
  std::int32_t currentLanguage() const;
  bool built() const { return mScreen != nullptr; }
  std::int32_t itemCount() const { return mItemCount; }
  // The item's picture set restarted for its current choice, the other sets hidden.
  void showPictureSet(TOptionItem& item);

  TOptionMenuWorld* mWorld;
  port::Region mBuild = port::Region::Europe;
  std::int32_t mItemCount = 4;
  Z2DScreen* mScreen = nullptr;
  TOptionQuitArrow mArrow;
  TOptionItem mItems[4];
  std::int32_t mSavedSubtitles = 0;
  std::int32_t mSavedLanguage = 0;
  Z2DTextBoxPane* mHelpA = nullptr;
  Z2DTextBoxPane* mHelpB = nullptr;
  const void* mHelpMessages[5] = {};
  std::int32_t mItem = kRumble;
  std::uint8_t mWasAirborne = 0;
  std::uint8_t mStickArmed = 1;
  std::int32_t mSavedRumble = 0;
  std::int32_t mSavedSound = 0;

private:
  void bindItems();
  void loadImages();
  void arrowStep();
  void itemStep(std::int32_t item);
  void makeCurrent(TOptionItem& item);
  void makeInactive(std::int32_t item);
  void fadeOut(TOptionItem& item);
  void restartDemo();
  void rumbleTestStep(TOptionItem& item);
  void hideBubbles(TOptionItem& item);
  void stopDemo();
  void inheritAlpha(TOptionItem& item, bool inherit);
};
