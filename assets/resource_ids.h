/* The ids of the program's pictures, cursors and sounds: resource ids in the Windows build
   (resources.rc), and the keys of assets::byId in the others. Read by the resource compiler
   as well as by C++, so plain macros only. */
#pragma once

#define MOLE_SPRITE_SHEET_ID 101
#define MOLE_ICON_ID 102
#define MOLE_RAISED_HAMMER_ID 103
#define MOLE_STRUCK_HAMMER_ID 104
#define MOLE_SWING_SOUND_ID 105
#define MOLE_HIT_SOUND_ID 106
