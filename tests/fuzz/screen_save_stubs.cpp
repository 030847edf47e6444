// The save screen of the pause menu's and the console strings' fuzz targets: it starts and is done
// at once, play going on.
#include "Screen/CardSave.h"

TCardSave::TCardSave(const char* name, std::int32_t kind)
    : TViewObj(name), mCard(nullptr), mHost(nullptr), mKind(static_cast<std::uint8_t>(kind)) {}
void TCardSave::load(ZSPInputStream&) {}
void TCardSave::perform(std::uint32_t, TGfxContext&) {}
void TCardSave::start(std::int32_t mode) { mMode = mode; }
std::int32_t TCardSave::getResult() const { return kGoOn; }
