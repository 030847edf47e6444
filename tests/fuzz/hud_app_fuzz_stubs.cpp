// The HUD and its balloon-help actors as the application fuzzers' factory makes them: named objects
// that read their name and do nothing else (the HUD has a fuzz target of its own).
#include "Screen/BalloonHelp.h"
#include "Screen/HudNatives.h"
#include "Screen/KXConsole.h"
#include "Zstream/ZSPStream.h"

TKXConsole2* TKXConsole2::sInstance = nullptr;
THudOutputs gHudOutputs{};

TKXConsole2::TKXConsole2(const char* name) : TViewObj(name), mTextDisplay("<ConsoleStr>") {}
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
