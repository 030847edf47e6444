// The HUD, its balloon-help actors, the talk window, the pause menu and the console strings as the
// application fuzzers' factory makes them: named objects that read their name and do nothing else
// (the HUD and the talk screens have fuzz targets of their own).
#include "Screen/BalloonHelp.h"
#include "Screen/CardLoad.h"
#include "Screen/CardSave.h"
#include "Screen/ConsoleStr.h"
#include "Screen/Guide.h"
#include "Screen/HudNatives.h"
#include "Screen/KXConsole.h"
#include "Screen/PauseMenu.h"
#include "Screen/ScreenNatives.h"
#include "Screen/Talk2D.h"
#include "Zutil/ZTLTexture.h"
#include "Zstream/ZSPStream.h"

TKXConsole2* TKXConsole2::sInstance = nullptr;
THudOutputs gHudOutputs{};

TKXConsole2::TKXConsole2(const char* name) : TViewObj(name) {}
TKXConsole2::~TKXConsole2() {}
void TKXConsole2::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TKXConsole2::afterLoad() {}
void TKXConsole2::perform(std::uint32_t, TGfxContext&) {}

BalloonHelp::BalloonHelp(const char* name) : HitActor(name) {}
void BalloonHelp::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void BalloonHelp::afterLoad() {}
void BalloonHelp::perform(std::uint32_t, TGfxContext&) {}
bool BalloonHelp::isSuppressed() const { return false; }
bool SwitchHelp::isSuppressed() const { return false; }

// Without a HUD the HUD's builtins have nothing to act on: none is bound.
void bindHudNatives(TSpcScript&) {}

// The talk window's textures are never set up here.
void ZTLTexture::release() {}

TTalk2D2::TTalk2D2(const char* name) : TViewObj(name) {}
TTalk2D2::~TTalk2D2() {}
void TTalk2D2::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TTalk2D2::afterLoad() {}
void TTalk2D2::perform(std::uint32_t, TGfxContext&) {}

ConsoleStr::ConsoleStr(const char* name) : TViewObj(name) {}
void ConsoleStr::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void ConsoleStr::afterLoad() {}
void ConsoleStr::perform(std::uint32_t, TGfxContext&) {}

TPauseMenu::TPauseMenu(const char* name) : TViewObj(name) {}
void TPauseMenu::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TPauseMenu::afterLoad() {}
void TPauseMenu::perform(std::uint32_t, TGfxContext&) {}

// The title and save screens are made by the factory and stay inert.
TCardLoad::TCardLoad(const char* name) : TViewObj(name) {}
void TCardLoad::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TCardLoad::afterLoad() {}
void TCardLoad::perform(std::uint32_t, TGfxContext&) {}
TCardSave::TCardSave(const char* name, std::int32_t) : TViewObj(name) {}
void TCardSave::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TCardSave::perform(std::uint32_t, TGfxContext&) {}

// The guide is made by the factory and stays inert (it has a fuzz target of its own).
Guide::Guide(const char* name) : TViewObj(name) {}
Guide::~Guide() {}
void Guide::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void Guide::perform(std::uint32_t, TGfxContext&) {}

// Without the screens their builtins have nothing to act on: none is bound.
void bindScreenNatives(TSpcScript&) {}

// Without the enemies the copies' builtins have nothing to act on: none is bound.
__attribute__((weak)) void bindERuvioNatives(TSpcScript&) {}
