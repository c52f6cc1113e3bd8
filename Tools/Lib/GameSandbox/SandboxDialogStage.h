// The stage of the dialogs in the logic sandbox: the voice-over manager, the picture-in-picture
// manager and its TV view TVView (index 1), the dialog manager (named as level data names it)
// and the template player, the speaker Talker and the action targets Play0..Play2, End0..End2,
// Play25 and End25. Voice-over cues RadioHello (1.2 s), HeroReply (1.0 s), RadioBye (0.8 s) and
// Long (10 s). Dialog resources:
//   RadioTalk   RadioHello (no speaker, 0.5/0.5, TV), HeroReply (Talker, 0.2/0.6), RadioBye (no
//               speaker, 0, TV); TV resource RadioTV; line i's lists act on Play<i> and End<i>
//   Sure        chance 1.0, one line RadioBye;  Never  chance 0;  HalfChance  chance 0.5
//   Mute        RadioBye, then a line without voice-over
//   Many        26 lines of RadioBye, the last one's lists on Play25 and End25
//   Stuck       Long with its lists on Play0 and End0, then RadioBye on Play1 and End1
//   TwoTV       RadioBye on TV twice, then RadioBye off TV (TV resource RadioTV)
#pragma once

#include <string>

namespace sandbox {

class LogicSandbox;
struct SpawnOptions;
struct Obj;

// The picture-in-picture manager and the TV view TVView (index 1 in universe 0, the main cameras
// kept, the intro motion TVIntro of time scale 1), before the sandbox starts; the view.
Obj SpawnTVView(LogicSandbox& sb);

// Places the stage's objects and resources (before the sandbox starts). The class under test,
// DialogManager or DialogPlayer, is left out: `options` gets the name level data gives it.
void PlaceDialogStage(LogicSandbox& sb, const std::string& classUnderTest, SpawnOptions& options);

}  // namespace sandbox
