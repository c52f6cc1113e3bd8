// The stage of the picture-in-picture views in the logic sandbox: the PiP manager (PiPManager),
// universe 0 controlled, the motion resource PiPIntro (time scale 0.5, blend 0.3 s) and, for the
// view base PiPControl under test, a second view SecondView (index 2, universe 1, PiPIntro).
// Without a block of its own the class under test gets:
//   PiPTimerControl  index 1, universe 1, intro motion PiPIntro, steps of 1 s and 0 s without
//                    cutscenes, the kill flag
//   PiPControl       index 1, universe 1, intro motion PiPIntro, stay visible (block word 72)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

class LogicSandbox;
struct SpawnOptions;

// True when the class is one of the stage's (PiPControl, PiPTimerControl); then places the
// stage's objects and resources (before the sandbox starts) and fills an empty `params`.
bool PlacePiPStage(LogicSandbox& sb, const std::string& classUnderTest, std::vector<uint8_t>* params);

}  // namespace sandbox
