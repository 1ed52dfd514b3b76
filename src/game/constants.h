// Numbers shared by every subsystem of the game.
#pragma once

#include <cstdint>

#include "picture/sprite_sheet.h"

namespace mole {

inline constexpr int kMoleCount = 20;
inline constexpr int kCellSize = kFrameSize;  // a mole's cell holds one sprite frame
inline constexpr int32_t kHitsToEndMission = 100;
inline constexpr int32_t kEscapeCap = 1'000'000;
// 100 above the escape cap, so that at the end of the mission (100 hits) whiffs top out
// at the same million as escapes.
inline constexpr int32_t kSwingCap = 1'000'100;

}  // namespace mole
