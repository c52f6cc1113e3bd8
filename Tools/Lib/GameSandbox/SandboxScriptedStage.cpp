// The scripted events' stage.
#include "Tools/Lib/GameSandbox/SandboxScriptedStage.h"

#include <cstring>
#include <optional>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/ScriptedEvents/SimpleScriptedEvents.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sandbox {

// Sets up the fake world that the ferry's scripted events play in and then hands control to its
// hero. FerryEventsBlock supplies the parameter bytes, PlaceFerryStage spawns the objects and
// installs an answer for animation event parameters, and StartFerryStage writes the controlled
// universe, camera manager and hero into the game's static player data. Placement has to come
// first, because starting looks the objects up by the names given there.
std::vector<uint8_t> FerryEventsBlock() { return tools::FerryEvents().Bytes(); }

void PlaceFerryStage(LogicSandbox& sb) {
    sb.Spawn("", {}, {.name = "FerryDock", .type = 262});
    sb.Spawn("", {}, {.name = "FerryBoard", .type = 262});
    sb.SpawnHelper("FerryBell");
    sb.SpawnHelper("Hero");
    sb.Spawn("CameraManagerVK3380", {}, {.package = 3, .name = "CamManager"});
    sb.Spawn("CameraFix", {}, {.package = 3, .name = "FerryCam"});
    // Arguments read here: 1 is the event id, 3 the output buffer, 4 its size in bytes. The answer
    // is the number of bytes written, 0 when nothing was.
    sb.Answer("APIAnimation.AnimationGetEventParams", [](const Call& c) -> std::optional<Value> {
        if (c.values.size() < 5 || c.values[3].p == nullptr) return Value::Int(0);
        const uint32_t id = uint32_t(c.values[1].i);
        // As set here the block is the release form: 16 bytes with priority 20 in word 3.
        // Registering puts the camera's CRC in word 3 and moves the priority to word 4, making 20
        // bytes.
        uint32_t words[5] = {0, 0, 0, 20, 0};
        uint32_t size = 16;
        if (id == SimpleScriptedEvents::kAnimEvent_CameraRegister) {
            words[3] = BUCRCGenerate("FerryCam");
            words[4] = 20;
            size = 20;
        } else if (id != SimpleScriptedEvents::kAnimEvent_CameraRelease) {
            return Value::Int(0);
        }
        // A buffer too small gets nothing rather than a cut block: 16 bytes suffice for a release
        // but not for a register.
        if (uint32_t(c.values[4].i) < size) return Value::Int(0);
        std::memcpy(const_cast<void*>(c.values[3].p), words, size);
        return Value::Int(size);
    });
}

void StartFerryStage(LogicSandbox& sb) {
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::smPlayerSpecificData[0].hCameraManager = sb.Handle(sb.Find("CamManager"));
    PlayerData::RegisterHero(sb.Handle(sb.Find("Hero")), 0);
}

}  // namespace sandbox
