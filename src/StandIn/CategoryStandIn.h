// The objects of the category factories' rows whose classes have not landed yet: each carries
// the class its row names, the base of a factory-only variant, and the constructor arguments the
// row gives, so that what the scene data asks for stays visible until the class replaces it.
#pragma once

#include <cstdint>

#include "StandIn/SceneObjects.h"

// One row of a category factory's table.
struct TCategoryRow {
  const char* key;          // the type name of the scene data
  const char* className;    // the class made
  const char* variantOf;    // the base whose constructor builds a factory-only variant, or null
  const char* defaultName;  // Shift-JIS bytes
  std::int32_t arg;         // the one further constructor argument, when argCount is 1
  std::uint8_t argCount;
  std::uint8_t argBeforeName;  // the argument comes before the name
  std::uint8_t plainNameRef;   // a named object rather than a view object
};

class TCategoryStandIn : public TStandInViewObj, public TStandInMark {
public:
  explicit TCategoryStandIn(const TCategoryRow& row) : TStandInViewObj(row.defaultName), mRow(&row) {}
  const char* standInClass() const override { return mRow->className; }
  const TCategoryRow* mRow;
};

class TCategoryNameStandIn : public TStandInNameRef, public TStandInMark {
public:
  explicit TCategoryNameStandIn(const TCategoryRow& row) : TStandInNameRef(row.defaultName), mRow(&row) {}
  const char* standInClass() const override { return mRow->className; }
  const TCategoryRow* mRow;
  std::uint16_t mField = 0;
};

// The NPC rows' inhabitants: the NPC stand-in of the row's kind.
class TCategoryNpcStandIn : public TNpcBase {
public:
  explicit TCategoryNpcStandIn(const TCategoryRow& row)
      : TNpcBase(row.defaultName, static_cast<std::uint32_t>(row.arg)), mRow(&row) {}
  const TCategoryRow* mRow;
};
