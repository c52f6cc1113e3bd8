// The stage of the scripted events in the logic sandbox: the ferry's four events (FerryIn on
// request, FerryBob at zone FerryDock, looping, FerryTurn at zone FerryBoard, FerryOut after it),
// its bell FerryBell, the controlled hero, a camera manager and the camera FerryCam. The events'
// animations answer their camera events' blocks: register FerryCam at priority 20, release
// priority 20.
#pragma once

#include <cstdint>
#include <vector>

namespace sandbox {

class LogicSandbox;

// The ferry's parameter block (without its size word).
std::vector<uint8_t> FerryEventsBlock();
// Places the zones, the bell, the hero, the camera manager and the camera (before the sandbox
// starts) and answers the animations' event blocks.
void PlaceFerryStage(LogicSandbox& sb);
// Makes the hero the controlled one and the manager universe 0's (after the sandbox started).
void StartFerryStage(LogicSandbox& sb);

}  // namespace sandbox
