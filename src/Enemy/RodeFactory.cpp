// The factory's makers of the nozzle pumps, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/Rode.h"
#include "System/NameRefGen.h"

TNameRef* makeRode(const char* defaultName) {
  auto* rode = new (std::nothrow) Rode(defaultName);
  if (rode != nullptr && !rode->isWhole()) {
    delete rode;
    return nullptr;
  }
  return rode;
}
TNameRef* makeRodeManager(const char* defaultName) { return new (std::nothrow) RodeManager(defaultName); }
