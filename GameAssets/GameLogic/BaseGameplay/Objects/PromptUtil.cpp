// The prompts' shared actions and answers.
#include "GameAssets/GameLogic/BaseGameplay/Objects/PromptUtil.h"

#include <cstring>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "Platform/Os/Log.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

namespace prompt {

// Serves the prompts: it sends the action list stored in a prompt's parameter block, turns a
// prompt type into the message that reports its answer, looks up HUD strings and matches a window
// result to the prompt that opened the window. The functions keep no state of their own. The open
// flag and window id that WindowResult resets belong to the caller.
void SendActions(const void* block, uint32_t offset) {
    const ParamFields fields(block);
    if (!fields.Has(offset)) return;
    const uint8_t* base = static_cast<const uint8_t*>(block);
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + offset);
    // The block's first word is its size, so base plus that word is the address just past the
    // block, passed along with its start.
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, base, base + fields.U32(0));
}

bool SendAnswer(uint32_t type) {
    GameObjHandle receiver = kInvalidGameObjHandle;
    uint32_t message = 0;
    switch (type) {
        case 0:
        case 1:
            receiver = trigger::ControlledHero();
            message = kMsg_PromptClosed;  // also named kMsg_HeroPromptDone
            break;
        case 2: {
            const uint32_t universe = UniverseManager::smuiControlledUniverse;
            // Index 0 or 1 has its sense object looked up; a larger value gives the invalid
            // handle, which the check below turns into false.
            receiver = universe < 2 ? PlayerData::GetSenseObject(universe) : kInvalidGameObjHandle;
            message = kMsg_RequestVelkarSense;  // also named kMsg_SensePromptDone
            break;
        }
        case 4:
            if (TimeParadoxManager::smhCurrentSphere != kInvalidGameObjHandle) return false;
            receiver = trigger::ControlledHero();
            message = kMsg_TimeParadoxAttack;  // also named kMsg_HeroPromptType4Done
            break;
        // Type 3 ends up here too, as does a type above 4.
        default:
            return false;
    }
    if (receiver == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    gpAPILogic->SendMessage(receiver, nullptr, message, nullptr);
    return true;
}

uint32_t FindString(uint32_t crc) {
    // The same value means no CRC, no HUD API and no string found, so a caller has one value to
    // test for.
    return crc != 0xFFFFFFFFu && gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : 0xFFFFFFFFu;
}

int32_t WindowResult(const void* data, uint8_t& open, uint32_t& windowId, bool& closed, const char* name) {
    closed = false;
    // Without the logic API the size counts as the largest value, leaving the null test to decide.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    if (data == nullptr || size < 4) return 1;
    uint32_t id = 0;
    std::memcpy(&id, data, 4);
    // With window 7 open, a result for window 9 returns 0 and changes nothing, while one for 7
    // goes on to close it.
    if (open == 0 || windowId == HUDWindowManager::kNoWindow || id != windowId) return 0;
    // Both fields are reset, so a repeated result for the same window returns 0 and is not
    // reported as closed again.
    open = 0;
    windowId = HUDWindowManager::kNoWindow;
    closed = true;
    VK_LOG("prompt", "F%u %s closed", fxlogic::Frame(), name);
    return 1;
}

}  // namespace prompt
