// The level's dialog demo (area Dialogs, 20 x 50 m far west, start facing +Z): TalkPad (4 to 6 m
// ahead) asks the dialog manager to play RadioTalk, a radio exchange of three lines: the radio's
// "Can you hear me?" (RadioHello, on the TV), the hero's "Loud and clear." (HeroReply, off the
// TV) and the radio's "Then get moving." (RadioBye, on the TV again). Line 0 starts counts
// LineCounter up, line 1's end counts it again. The TV view TVView (index 1, universe 0) shows
// its cyan frame with the radio man's head in the upper screen's top right corner while it plays.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {
struct ColMapData;
}
namespace huddemo {
class GameHudData;
}

namespace dialogs {

// The TV view's frame window on the upper screen (written hidden; it carries the CRC of the
// picture-in-picture frame element's window, so HUDPiP shows and hides it).
constexpr const char* kFrameWindow = "TVFrame";

// The ground: flat at height 0 over the whole area.
void AddDialogsGround(tools::ColMapData& map);
// The pad, the counter, the TV view with its anchor and camera, the frame's HUD element.
void AddDialogsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The dialog resource RadioTalk, the TV data RadioTV and the TV view's intro motion.
void AddDialogsBlocks(std::vector<tools::PakParamEntry>& entries);
// The main package's dialog manager, its template player and the picture-in-picture manager.
void AddDialogsManagers(std::vector<tools::PakResource>& classes, std::vector<tools::PakGameObj>& objects);
// The TV frame's windows: a cyan frame, the dark screen inside it and the radio man's head.
void AddDialogsHudData(huddemo::GameHudData& hud);

}  // namespace dialogs
