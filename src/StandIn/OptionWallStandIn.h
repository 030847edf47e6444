// The title area's option wall, as far as the file select switches it: solid (its collision on)
// while a dialog holds the hero or the option menu has closed, passable while the hero may walk
// into the option area. Until the wall's own map object exists the state is kept here, and each
// change is reported; the scene object of the wall's name is looked up at each change, so a later
// wall object is seen without a pointer kept past its stage.
#pragma once

class TNameRef;

namespace standin {

class TOptionWallStandIn {
public:
  // The map makes the wall with its collision on.
  bool solid() const { return mSolid; }
  void set(bool solid);
  // A new title stage: its fresh wall is solid (not reported).
  void reset() { mSolid = true; }
  // The scene object found at the last change, or null (not kept beyond the call's stage).
  bool sceneObjectSeen() const { return mSeen; }

private:
  bool mSolid = true;
  bool mSeen = false;
};

TOptionWallStandIn& optionWall();
// "オプション用壁" in Shift-JIS.
inline constexpr const char kOptionWallName[] = "\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x97\x70\x95\xc7";

}  // namespace standin
