// The player body's animation data: the joint animation names, the eye animations and the table
// of animation rows the player states ask for by number.
#include "Player/RuvioAnimTable.h"

namespace ruvio {

namespace {

// Holds the fixed animation tables and answers lookups into them by number. A player state asks
// animRow for a row, and the row's fields are numbers that index the joint and eye lists through
// jointAnmName and eyeAnmName, so a name's position in its list is its identity. The full row
// table is built from a shorter list of filled rows, with the remaining rows set to the "none"
// values. Nothing here changes at run time, so the lookups may be called in any order. tarboRemap
// stands apart from the rows: it turns one joint number into another.
constexpr const char* kJointAnmNameList[kJointAnmCount] = {
    "hgup", "bdwn", "bkdwn", "tree_climb", "tree_catch", "tree_stand", "tree_wait", "brake", "brend", "hgdwn",
    "fjpend", "firejmp", "sdwnf", "jfdwn", "hang", "hgjmp", "ladder_hang_catch", "hiped", "hipsr", "hipat",
    "run1", "2jmed", "2jmp2", "jump", "jmped", "2jmp1", "land", "laend", "lost", "door_openr", "door_openl",
    "throw", "ladder_hang_move_l", "ladder_hang_move_r", "raise", "push", "ride_shell", "put", "roll", "run2",
    "shock", "sfbdn", "sffdn", "sdown", "shfdn", "swait", "swlkl", "swlkr", "sldct", "slpbk", "sldwn",
    "slped", "slpla", "slip", "sstep", "sqend", "sqsta", "sqwat", "turn", "trned", "tjmp2", "tjmp1", "wait",
    "ladder_hang_wait_l", "ladder_hang_wait_r", "walk", "wjmp", "wsld", "pump", "hgpmp", "step1", "step2",
    "step3", "jkick", "dgrun", "carry_p", "hmov_l", "hmov_r", "t_wait", "hot_wait", "rope_walk", "rope_run",
    "rope_wait", "rope_wtosw", "rope_wtosw_r", "rope_swait", "rope_whg", "rope_swhg", "rope_hgwat",
    "rope_return", "rope_hmovr", "rope_hmovl", "sinking", "sink_down", "door_kick", "hold", "hold_wait",
    "hold_back", "hold_move_r", "hold_move_l", "hold_drag", "hold_to_hang", "hold_hang", "hang_to_hold",
    "hold_return", "spin_p", "turbo_dash", "broad_jump", "jump_rolling", "giant_rolling", "fence_catch",
    "fence_jcatch", "fence_wait", "fence_move_l", "fence_move_r", "fence_move_up", "fence_move_down",
    "fence_punch", "ladder_hang_kick", "ladder_roll_up", "ladder_roll_down", "ride_shell", "ride_shell_wait",
    "swim_start", "swim_wait", "wait_to_swim", "swim", "swim_to_wait", "swim_damage", "swim_down",
    "demo_shine_get", "demo_gate_in", "demo_gate_out", "roll_jump", "get_fail", "tree_move_l", "tree_move_r",
    "die", "didivuvu_wait", "swim_start", "swim_wait", "wait_to_paddle", "paddle_start", "swim", "paddle_end",
    "paddle_to_wait", "float", "damage_wait", "fepmp", "swpmp", "thrown", "thrown_end", "bottle_in",
    "sand_fill_head", "sand_fill_head_end", "sandfill_leg", "sandfill_leg_end", "damage_wait_start",
    "swim_dive", "draw", "swim_p_damage", "swim_p_down", "pivot", "demo_gate_out_get2",
    "demo_gate_out_appear", "belt_up", "yawn", "sit", "sit_wait", "sit_end", "sleep", "sleep_wait",
    "sleep_end", "dive_wait", "dive_land", "door_gacha_l", "door_gacha_r", "shock_down",
    "demo_gate_out_appear_get", "demo_gate_out_rolling_get", "demo_gate_out_rolling", "fall_down_wait",
    "trb_wait", "trb_walk", "trb_run", "trb_eat", "trb_eat_end", "trb_jump", "trb_jump_fall", "trb_jump_end",
    "trb_hold_jump", "trb_ride", "trb_hip_start", "trb_hip_pose", "trb_hip_end", "trb_damage",
    "demo_shine_get_trb", "trb_slide_pose", "trb_slide_end",
};

// Numbered apart from the joint list, even where both hold the same name: "shock" is joint
// animation 40 but eye animation 11. Inserting a name in the middle would shift the numbers that
// kListedRows and kHotEyeAnm rely on.
constexpr const char* kEyeAnmNameList[kEyeAnmCount] = {
    "wink", "bdwn", "bkdwn", "sdwnf", "jfdwn", "sdown", "sldwn", "dgrun", "hot_wait", "firejmp", "fjpend",
    "shock", "gate_out", "die", "d_wait", "swim_p_damage", "swim_p_down", "yawn", "sit", "sit_wait",
    "sit_end", "sleep", "sleep_wait", "sleep_end",
};

// The rows that hold something; every other row is empty.
struct TListedRow {
  // Index into the finished table. It must stay below kAnimRowCount, because makeRows writes there
  // without a check of its own.
  std::uint16_t mRow;
  TRuvioAnimRow mEntry;
};
// An entry reads as row number, then joint, upper body, eye, hand set and flags. Row 40 holds {10,
// 200, 10, 0, 6}: joint "fjpend", no upper-body animation, eye "fjpend", hand set 0 and both swing
// flags. An eye value of 0 is the real animation "wink"; "none" is 25. Upper-body numbers index
// the joint list as well, so 68 is "pump". Row and joint numbers are not interchangeable: row 319
// plays joint 182.
constexpr TListedRow kListedRows[] = {
    {0, {0, 200, 0, 1, 4}}, {1, {1, 200, 1, 0, 6}}, {2, {2, 200, 2, 0, 6}}, {4, {200, 200, 25, 5, 6}},
    {5, {3, 200, 0, 1, 4}}, {6, {4, 200, 0, 1, 4}}, {13, {6, 200, 0, 1, 4}}, {15, {7, 68, 0, 0, 6}},
    {16, {8, 68, 0, 0, 6}}, {28, {9, 200, 0, 1, 4}}, {40, {10, 200, 10, 0, 6}}, {41, {11, 200, 9, 0, 6}},
    {44, {12, 200, 3, 0, 6}}, {45, {13, 200, 4, 0, 6}}, {51, {14, 69, 0, 1, 4}}, {52, {15, 200, 0, 1, 6}},
    {53, {16, 200, 0, 1, 4}}, {58, {17, 200, 0, 2, 6}}, {60, {18, 68, 0, 2, 6}}, {61, {19, 68, 0, 2, 6}},
    {72, {20, 68, 0, 1, 14}}, {75, {21, 68, 0, 0, 6}}, {76, {22, 68, 0, 0, 6}}, {77, {23, 68, 0, 2, 6}},
    {78, {24, 68, 0, 1, 6}}, {80, {25, 68, 0, 0, 6}}, {86, {26, 68, 0, 0, 6}}, {87, {27, 68, 0, 0, 6}},
    {90, {28, 200, 0, 0, 6}}, {92, {32, 200, 0, 1, 4}}, {93, {33, 200, 0, 1, 4}}, {95, {29, 200, 0, 0, 4}},
    {96, {30, 200, 0, 0, 4}}, {101, {31, 200, 0, 1, 6}}, {107, {34, 200, 0, 1, 6}}, {108, {35, 200, 0, 0, 6}},
    {109, {36, 200, 0, 0, 6}}, {110, {37, 200, 0, 1, 6}}, {111, {38, 68, 0, 2, 6}}, {114, {39, 68, 0, 2, 6}},
    {116, {41, 200, 0, 0, 6}}, {117, {42, 200, 0, 0, 6}}, {121, {177, 200, 5, 0, 6}},
    {122, {40, 200, 5, 0, 6}}, {123, {43, 200, 5, 0, 6}}, {124, {44, 200, 3, 0, 6}}, {126, {45, 68, 0, 0, 6}},
    {127, {46, 68, 0, 0, 6}}, {128, {47, 68, 0, 0, 6}}, {136, {48, 200, 0, 0, 6}}, {137, {49, 200, 0, 0, 6}},
    {138, {50, 200, 6, 0, 6}}, {143, {51, 200, 0, 1, 6}}, {144, {52, 200, 0, 1, 6}},
    {145, {53, 200, 0, 1, 6}}, {146, {54, 68, 0, 0, 6}}, {150, {55, 68, 0, 1, 0}}, {151, {56, 68, 0, 1, 0}},
    {152, {57, 68, 0, 1, 0}}, {188, {58, 68, 0, 1, 6}}, {189, {59, 68, 0, 1, 6}}, {190, {60, 68, 0, 2, 6}},
    {191, {61, 68, 0, 2, 6}}, {192, {60, 68, 0, 2, 6}}, {193, {108, 68, 0, 2, 6}}, {195, {62, 68, 0, 0, 6}},
    {198, {63, 200, 0, 1, 4}}, {199, {64, 200, 0, 1, 4}}, {202, {65, 68, 0, 0, 6}}, {203, {66, 68, 0, 0, 6}},
    {204, {67, 200, 0, 0, 6}}, {205, {130, 200, 0, 0, 0}}, {209, {70, 68, 0, 2, 6}}, {210, {71, 68, 0, 2, 6}},
    {211, {72, 68, 0, 2, 6}}, {212, {73, 200, 0, 2, 6}}, {213, {74, 200, 7, 2, 6}}, {214, {26, 68, 0, 1, 6}},
    {215, {76, 200, 0, 1, 4}}, {216, {77, 200, 0, 1, 4}}, {217, {78, 68, 0, 0, 6}}, {218, {79, 68, 8, 0, 6}},
    {219, {80, 68, 0, 0, 6}}, {220, {81, 68, 0, 0, 6}}, {221, {82, 68, 0, 0, 6}}, {222, {83, 68, 0, 0, 0}},
    {223, {84, 68, 0, 0, 0}}, {224, {85, 68, 0, 0, 6}}, {225, {86, 200, 0, 0, 0}}, {226, {87, 200, 0, 0, 0}},
    {227, {88, 69, 0, 0, 6}}, {228, {89, 200, 0, 0, 0}}, {229, {90, 200, 0, 1, 6}}, {230, {91, 200, 0, 1, 6}},
    {231, {92, 68, 0, 0, 6}}, {232, {93, 68, 0, 0, 6}}, {233, {94, 200, 0, 1, 6}}, {234, {95, 200, 0, 1, 6}},
    {235, {96, 200, 0, 1, 6}}, {236, {97, 200, 0, 1, 6}}, {237, {98, 200, 0, 1, 6}},
    {238, {99, 200, 0, 1, 6}}, {239, {100, 200, 0, 1, 6}}, {240, {101, 200, 0, 1, 6}},
    {241, {102, 200, 0, 1, 6}}, {242, {103, 200, 0, 1, 6}}, {243, {104, 200, 0, 1, 6}},
    {244, {105, 68, 0, 0, 0}}, {245, {106, 68, 0, 2, 6}}, {246, {107, 68, 0, 0, 6}},
    {247, {108, 68, 0, 0, 6}}, {248, {109, 68, 0, 2, 6}}, {249, {110, 200, 0, 1, 6}},
    {250, {111, 200, 0, 1, 6}}, {251, {112, 148, 0, 1, 6}}, {252, {113, 148, 0, 1, 4}},
    {253, {114, 148, 0, 1, 4}}, {254, {115, 148, 0, 1, 4}}, {255, {116, 69, 0, 1, 4}},
    {256, {117, 200, 0, 1, 6}}, {257, {118, 200, 0, 1, 4}}, {258, {119, 200, 0, 1, 6}},
    {259, {120, 200, 0, 1, 6}}, {260, {121, 200, 0, 1, 6}}, {261, {122, 68, 0, 0, 6}},
    {262, {123, 149, 0, 0, 6}}, {263, {124, 149, 0, 0, 6}}, {264, {125, 149, 0, 0, 6}},
    {265, {126, 149, 0, 0, 6}}, {266, {127, 149, 0, 0, 6}}, {267, {128, 149, 0, 0, 6}},
    {268, {129, 149, 0, 0, 6}}, {269, {131, 200, 0, 0, 0}}, {270, {132, 200, 12, 0, 0}},
    {271, {133, 68, 0, 0, 6}}, {272, {134, 200, 0, 0, 6}}, {273, {135, 200, 0, 0, 6}},
    {274, {136, 200, 0, 0, 6}}, {275, {137, 200, 13, 0, 6}}, {276, {138, 200, 0, 2, 6}},
    {277, {139, 149, 0, 0, 6}}, {278, {140, 149, 0, 0, 6}}, {279, {141, 149, 0, 0, 6}},
    {280, {142, 149, 0, 0, 6}}, {281, {143, 149, 0, 0, 6}}, {282, {144, 149, 0, 0, 6}},
    {283, {145, 149, 0, 0, 6}}, {284, {146, 149, 0, 0, 6}}, {285, {147, 68, 14, 0, 6}},
    {286, {148, 68, 0, 0, 6}}, {287, {149, 68, 0, 0, 6}}, {288, {150, 200, 0, 0, 6}},
    {289, {151, 200, 0, 0, 6}}, {290, {152, 200, 0, 0, 6}}, {291, {153, 200, 0, 0, 6}},
    {292, {154, 200, 0, 0, 6}}, {293, {155, 200, 0, 0, 6}}, {294, {156, 200, 0, 0, 6}},
    {295, {157, 68, 0, 0, 6}}, {296, {158, 200, 0, 0, 6}}, {297, {159, 200, 0, 0, 6}},
    {298, {160, 200, 15, 0, 6}}, {299, {161, 200, 16, 0, 6}}, {300, {162, 68, 0, 0, 6}},
    {301, {163, 200, 0, 0, 0}}, {302, {164, 200, 0, 0, 0}}, {303, {165, 200, 0, 0, 6}},
    {304, {166, 200, 17, 0, 6}}, {305, {167, 200, 18, 0, 6}}, {306, {168, 200, 19, 0, 6}},
    {307, {169, 200, 20, 0, 6}}, {308, {170, 200, 21, 0, 6}}, {309, {171, 200, 22, 0, 6}},
    {310, {172, 200, 23, 0, 6}}, {311, {173, 68, 0, 0, 6}}, {312, {174, 68, 0, 0, 6}},
    {313, {175, 200, 0, 0, 0}}, {314, {176, 200, 0, 0, 0}}, {315, {178, 200, 0, 2, 6}},
    {316, {179, 200, 0, 0, 6}}, {317, {180, 200, 0, 0, 6}}, {318, {181, 200, 0, 0, 6}},
    {319, {182, 200, 0, 0, 6}}, {320, {183, 200, 0, 0, 6}}, {321, {184, 200, 0, 0, 6}},
    {322, {185, 200, 0, 0, 6}}, {323, {186, 200, 0, 0, 6}}, {324, {187, 200, 0, 0, 6}},
    {325, {188, 200, 0, 0, 6}}, {326, {189, 200, 0, 0, 6}}, {327, {190, 200, 0, 0, 6}},
    {328, {191, 200, 0, 0, 6}}, {329, {192, 200, 0, 0, 6}}, {330, {193, 200, 0, 0, 6}},
    {331, {194, 200, 0, 0, 6}}, {332, {195, 200, 0, 0, 6}}, {333, {196, 200, 0, 0, 6}},
    {334, {197, 200, 0, 0, 6}}, {335, {198, 200, 0, 0, 6}},
};

// The array sits in a struct because a function cannot return a bare array, and makeRows hands
// back the whole table by value.
struct TRowTable {
  TRuvioAnimRow mRows[kAnimRowCount];
};

// Fills the table in two passes, defaults first and listed rows over them. It runs during
// compilation to initialise kRows, so a listed row number outside the table stops the build
// instead of writing past the array.
constexpr TRowTable makeRows() {
  TRowTable t{};
  // The braces above leave the fields at 0, and 0 is a valid number: joint 0 is "hgup". Without
  // this pass an unlisted row would name that animation instead of none.
  for (TRuvioAnimRow& r : t.mRows) r = {kNoJointAnm, kNoJointAnm, kNoEyeAnm, kEmptyHandSet, 0};
  // Has to follow the default pass, which would otherwise wipe the listed rows. If a row number
  // were listed twice, the later entry would win.
  for (const TListedRow& listed : kListedRows) t.mRows[listed.mRow] = listed.mEntry;
  return t;
}
// Static and constant, so the pointers animRow gives out stay valid for the whole run, and the
// table is ready before any run-time initialiser needs it.
constexpr TRowTable kRows = makeRows();

// The creature's animations 2 to 22.
constexpr std::uint16_t kTarboRemap[] = {183, 184, 185, 182, 191, 186, 187, 188, 189, 190, 184,
                                         182, 192, 193, 194, 194, 196, 197, 182, 182, 198};
// Joint number of "trb_wait", used for creature animations outside 2 to 22. The remap also spells
// it out for 5, 13, 20 and 21.
constexpr std::uint16_t kTarboWait = 182;

}  // namespace

// The number is signed so that a negative one is refused instead of wrapping to a large index. 198
// gives "trb_slide_end", while 199 and kNoJointAnm (200) give null, so a caller must check before
// using the name.
const char* jointAnmName(std::int32_t n) { return n >= 0 && n < kJointAnmCount ? kJointAnmNameList[n] : nullptr; }

// kNoEyeAnm (25) lies past the 24 names, so asking for the name of "no eye animation" gives null.
const char* eyeAnmName(std::int32_t n) { return n >= 0 && n < kEyeAnmCount ? kEyeAnmNameList[n] : nullptr; }

// Null and an empty row are different answers: row 3 is in range but not listed, so it yields an
// entry full of "none" values, while row 336 yields null.
const TRuvioAnimRow* animRow(std::int32_t row) {
  return row >= 0 && row < kAnimRowCount ? &kRows.mRows[row] : nullptr;
}

// The result is a joint animation number, not a row number, so it must not be passed to animRow.
// Any input gives a usable number.
std::uint16_t tarboRemap(std::int32_t n) {
  // Taken from the array itself, so the upper bound follows when entries are added at the end.
  constexpr std::int32_t count = static_cast<std::int32_t>(sizeof kTarboRemap / sizeof kTarboRemap[0]);
  // The list starts at creature animation 2, hence the shift: 2 reads index 0 and gives 183
  // ("trb_walk"), 22 reads index 20 and gives 198 ("trb_slide_end"), and 1 or 23 falls back to
  // 182.
  return n >= 2 && n < 2 + count ? kTarboRemap[n - 2] : kTarboWait;
}

}  // namespace ruvio
