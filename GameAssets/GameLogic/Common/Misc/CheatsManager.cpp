// Cheat code detection and the game's costume cheats.
#include "GameAssets/GameLogic/Common/Misc/CheatsManager.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

// Recognises direction sequences per enabled player and rewards each with a costume. Every frame
// UpdateDetect reads the directions once per player and feeds them to CheckStep, which advances,
// holds or drops the step a cheat has reached. Progress lives in the per-step flags and timers of
// maSequences, shared by the players, while the enable and active flags are static. The last step
// calls ActivateCheat, where CheatsManagerVK3380 plays a cue, unlocks the costume and opens a text
// window. Detection has to be switched on by message first, because the constructor turns it off.
uint8_t CheatsManager::smbCheatDetectionEnabled[kPlayerCount] = {};
uint8_t CheatsManager::smbCheatIsActive[kCheatCount] = {};
GameObjHandle CheatsManager::smhMyID = kInvalidGameObjHandle;

namespace {
// A state without an update function. Entering it stops UpdateDetect, which is bound to state 0,
// while no player has detection on.
constexpr uint16_t kCheatsNoState = 0xFFFF;
constexpr uint32_t kCheatUp = 33, kCheatRight = 32, kCheatDown = 31, kCheatLeft = 30;
}  // namespace

const char* const CheatsManagerVK3380::kCheatNames[kCheatCount] = {"kCheat_CostumeOrvalis", "kCheat_CostumeVantor",
                                                                   "kCheat_CostumeNocthem"};
// Names, costumes and sequences are all indexed by the same cheat number, so their order must
// match: cheat 1 is the second entry of each.
const uint32_t CheatsManagerVK3380::kCheatCostumes[kCheatCount] = {13, 6, 21};
const uint32_t CheatsManagerVK3380::kSequences[kCheatCount][8] = {
    {kCheatUp, kCheatRight, kCheatDown, kCheatLeft, kCheatUp, kCheatRight, kCheatDown, kCheatLeft},
    {kCheatDown, kCheatDown, kCheatLeft, kCheatRight, kCheatDown, kCheatDown, kCheatLeft, kCheatRight},
    {kCheatLeft, kCheatUp, kCheatRight, kCheatUp, kCheatLeft, kCheatDown, kCheatRight, kCheatDown},
};

CheatsManager::CheatsManager(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&CheatsManager::UpdateDetect), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) {
        smhMyID = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    // These arrays are static, so values from an earlier manager would otherwise carry over into
    // this one.
    for (uint8_t& e : smbCheatDetectionEnabled) e = 0;
    for (uint8_t& a : smbCheatIsActive) a = 0;
    for (uint32_t c = 0; c < kCheatCount; ++c) ResetSequence(c);
}

// Copies the steps, so the caller's array may be temporary. Step and input counts above the limits
// are cut down, and defining a cheat again discards its progress.
void CheatsManager::AddCheatSequence(uint32_t cheat, const CheatElementData* steps, uint32_t count) {
    if (cheat >= kCheatCount || steps == nullptr) return;
    CheatSequenceData& s = maSequences[cheat];
    if (count > CheatSequenceData::kMaxSteps) count = CheatSequenceData::kMaxSteps;
    for (uint32_t i = 0; i < count; ++i) {
        s.aSteps[i] = steps[i];
        if (s.aSteps[i].uiCount > CheatElementData::kMaxInputs) s.aSteps[i].uiCount = CheatElementData::kMaxInputs;
    }
    s.uiStepCount = count;
    ResetSequence(cheat);
}

void CheatsManager::ResetSequence(uint32_t cheat) {
    CheatSequenceData& s = maSequences[cheat];
    // Covers all the slots and not only those in use, which lets the constructor call it before
    // any sequence is defined.
    for (uint32_t i = 0; i < CheatSequenceData::kMaxSteps; ++i) {
        s.aucFlags[i] = 0;
        s.afTimers[i] = kStepTime;
    }
}

// Searches from the last step down. Only steps after the first ever receive kStep_Reached, so 0
// means that nothing is in progress and the first step is awaited.
uint32_t CheatsManager::ReachedStep(uint32_t cheat) const {
    const CheatSequenceData& s = maSequences[cheat];
    for (uint32_t i = s.uiStepCount; i-- > 0;) {
        if (s.aucFlags[i] & CheatSequenceData::kStep_Reached) return i;
    }
    return 0;
}

void CheatsManager::ActivateCheat(uint32_t cheat, uint32_t) {
    if (cheat < kCheatCount) smbCheatIsActive[cheat] = 1;
}

void CheatsManager::DeactivateCheat(uint32_t cheat) {
    if (cheat < kCheatCount) smbCheatIsActive[cheat] = 0;
}

int32_t CheatsManager::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_EnableCheatInput) {
        uint8_t enable = 0;
        uint32_t player = 0;
        // The payload holds the enable byte at offset 0 and the player number at offset 4. Null
        // data reads as "disable player 0".
        if (data != nullptr) {
            std::memcpy(&enable, data, 1);
            std::memcpy(&player, static_cast<const uint8_t*>(data) + 4, 4);
        }
        if (player < kPlayerCount) {
            const bool wasOn = smbCheatDetectionEnabled[player] != 0;
            smbCheatDetectionEnabled[player] = enable != 0 ? 1 : 0;
            // Progress is reset only when detection goes from off to on, so a repeated enable does
            // not interrupt a sequence being entered. The reset covers all the cheats, since
            // progress is not kept per player.
            if (!wasOn && enable != 0) {
                for (uint32_t c = 0; c < kCheatCount; ++c) ResetSequence(c);
            }
        }
        bool any = false;
        for (uint8_t e : smbCheatDetectionEnabled) any = any || e != 0;
        SetNextState(any ? 0 : kCheatsNoState);
        return 1;
    }
    if (message == GameMessages::kMsg_DeactivateCheats) {
        for (uint32_t c = 0; c < kCheatCount; ++c) DeactivateCheat(c);
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

// Fills held and pressed for one player and returns how many directions are held. CheckStep
// compares that count with its own matches to notice a direction that does not belong.
uint32_t CheatsManager::CheckLogicInputDown(uint32_t player, bool held[kDirectionCount], bool pressed[kDirectionCount]) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kDirectionCount; ++i) {
        held[i] = pressed[i] = false;
        if (gpAPIInput == nullptr) continue;
        const uint32_t input = kFirstDirection + i;
        // The input manager's numbering when it has registered the inputs, else the input itself.
        const bool managed = input < InputManager::smuiLogicInputCount;
        // Managed inputs are laid out in one block per player: with 40 inputs registered, input 30
        // of player 1 has index 1 * 40 + 30 = 70.
        const uint32_t index = managed ? player * InputManager::smuiLogicInputCount + input : input;
        const uint32_t mask = gpAPIInput->GetInputMask();
        pressed[i] = gpAPIInput->IsInputDown(index, mask);
        const float value = managed ? InputManager::GetInput(1u << player, input) : gpAPIInput->GetInput(index, mask);
        // A press counts as held even if the value reads zero, so pressed never holds without
        // held.
        held[i] = pressed[i] || value != 0.0f;
        count += held[i] ? 1 : 0;
    }
    return count;
}

// Clearing the current step is enough to lose the whole progress: the earlier steps had their
// flags cleared when they were passed, so ReachedStep falls back to 0.
void CheatsManager::DropStep(CheatSequenceData& s, uint32_t step) {
    s.aucFlags[step] = 0;
    s.afTimers[step] = kStepTime;
}

// Returns true only when the step was completed in this call. False covers both a step still
// waiting and one that was dropped; the caller tells them apart with ReachedStep.
bool CheatsManager::CheckStep(uint32_t cheat, uint32_t step, uint32_t player, float dt,
                              const bool held[kDirectionCount], const bool pressed[kDirectionCount],
                              uint32_t heldCount) {
    CheatSequenceData& s = maSequences[cheat];
    uint8_t& flags = s.aucFlags[step];
    float& timer = s.afTimers[step];
    // The first step has no time limit until it is partly entered, since nothing has been started
    // that could expire.
    if (step > 0 || (flags & CheatSequenceData::kStep_Partial)) {
        timer -= dt;
        if (timer < 0.0f) {
            DropStep(s, step);
            return false;
        }
    }
    if (heldCount == 0) {
        if (flags & CheatSequenceData::kStep_Partial) DropStep(s, step);
        else flags = uint8_t(flags & ~CheatSequenceData::kStep_Release);
        return false;
    }
    if (step > 0 && (flags & CheatSequenceData::kStep_Release)) {
        // The previous step's inputs still held from before this frame keep the step waiting.
        const CheatElementData& prev = s.aSteps[step - 1];
        uint32_t still = 0;
        for (uint32_t k = 0; k < prev.uiCount; ++k) {
            // An input below kFirstDirection wraps to a huge unsigned value, so the single
            // comparison with kDirectionCount rejects both ends of the range.
            const uint32_t d = prev.auiInputs[k] - kFirstDirection;
            // A direction pressed afresh in this frame is not a leftover, which lets Down followed
            // by Down be entered as two separate presses.
            if (d < kDirectionCount && held[d] && !pressed[d]) ++still;
        }
        if (still > 0) {
            // Something else is down besides the leftovers. In Up, Right, pressing Right with Up
            // still held gives 2 held against 1 left over, and the sequence is lost.
            if (heldCount > still) DropStep(s, step);
            return false;
        }
        flags = uint8_t(flags & ~CheatSequenceData::kStep_Release);
    }
    const CheatElementData& e = s.aSteps[step];
    uint32_t n = 0;
    for (uint32_t k = 0; k < e.uiCount; ++k) {
        const uint32_t d = e.auiInputs[k] - kFirstDirection;
        if (d < kDirectionCount && held[d]) ++n;
    }
    // The counts differ when a held direction is not part of the step: with Up wanted and Up and
    // Left held, n is 1 and heldCount is 2.
    if (n != heldCount) {
        DropStep(s, step);
        return false;
    }
    if (n == e.uiCount) {
        // The full reset leaves no progress behind, so the same cheat can be entered again from
        // its first step.
        if (step + 1 >= s.uiStepCount) {
            VK_LOG("game", "cheat %u recognised", cheat);
            ActivateCheat(cheat, player);
            ResetSequence(cheat);
            return true;
        }
        flags = 0;
        // This step's inputs are still down at this point. Without kStep_Release, a sequence with
        // the same direction twice would take its second step from the same press on the next
        // frame.
        s.aucFlags[step + 1] = CheatSequenceData::kStep_Reached | CheatSequenceData::kStep_Release;
        s.afTimers[step + 1] = kStepTime;
        return true;
    }
    // Some of the step's inputs are down, but not all. The rest must follow within kPartialTime;
    // the flag makes sure that this shorter limit is set once and not renewed each frame. Steps
    // with a single input never get here.
    if ((flags & CheatSequenceData::kStep_Partial) == 0) {
        flags = uint8_t(flags | CheatSequenceData::kStep_Partial);
        if (timer > kPartialTime) timer = kPartialTime;
    }
    return false;
}

void CheatsManager::UpdateDetect(float) {
    // Unscaled time keeps the step timers independent of slow motion. Without the engine interface
    // dt is 0 and no step expires.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    for (uint32_t player = 0; player < kPlayerCount; ++player) {
        if (smbCheatDetectionEnabled[player] == 0) continue;
        bool held[kDirectionCount], pressed[kDirectionCount];
        const uint32_t heldCount = CheckLogicInputDown(player, held, pressed);
        for (uint32_t c = 0; c < kCheatCount; ++c) {
            if (maSequences[c].uiStepCount == 0) continue;
            const uint32_t current = ReachedStep(c);
            // The step reached, then the first step: a press that breaks the progress may
            // begin the sequence again. A step that has just advanced is not looked at again.
            if (current > 0) {
                const bool advanced = CheckStep(c, current, player, dt, held, pressed, heldCount);
                if (advanced || ReachedStep(c) != 0) continue;
            }
            // Example with Up, Right, Down, Left: if Up comes where Down was due, the third step
            // is dropped, the same Up completes the first step here, and Right is expected next.
            CheckStep(c, 0, player, dt, held, pressed, heldCount);
        }
    }
}

// ---------------------------------------------------------------------------------------------

CheatsManagerVK3380::CheatsManagerVK3380(void* paramData)
    : CheatsManager(paramData), muiSuccessCueCRC(BUCRCGenerate(kDefaultSuccessCue)), mhSuccessCue(0xFFFFFFFFu), mhSenseButton(kInvalidGameObjHandle),
      muiTextWindow(HUDWindowManager::kNoWindow) {}

CheatsManagerVK3380::~CheatsManagerVK3380() {
    // The confirmation window is this object's own: no window may keep it past its owner.
    if (muiTextWindow != HUDWindowManager::kNoWindow) HUDWindowManager::RemoveAllComponents();
}

void CheatsManagerVK3380::Init() {
    CheatsManager::Init();
    // The success cue is named by the parameter block's first field (12).
    const ParamFields fields(GetParamData());
    muiSuccessCueCRC = fields.U32(12, BUCRCGenerate(kDefaultSuccessCue));
    // Needs the CRC read just above. A failed search leaves -1, which ActivateCheat takes as the
    // sign to search again.
    mhSuccessCue = FindSuccessCue();
    DefineCheatSequences();
}

ResourceHandle CheatsManagerVK3380::FindSuccessCue() const {
    if (muiSuccessCueCRC == 0xFFFFFFFFu || gpAPIResource == nullptr) return 0xFFFFFFFFu;
    return gpAPIResource->FindResourceFromCRC(12, muiSuccessCueCRC);
}

void CheatsManagerVK3380::DefineCheatSequences() {
    for (uint32_t c = 0; c < kCheatCount; ++c) {
        CheatElementData steps[8];
        for (uint32_t i = 0; i < 8; ++i) {
            steps[i].auiInputs[0] = kSequences[c][i];
            // One direction per step, so directions are entered one after another and never as a
            // chord.
            steps[i].uiCount = 1;
        }
        AddCheatSequence(c, steps, 8);
    }
}

void CheatsManagerVK3380::ActivateCheat(uint32_t cheat, uint32_t player) {
    CheatsManager::ActivateCheat(cheat, player);
    if (cheat >= kCheatCount) return;
    // A cue whose package came after this object's start is found now.
    if (mhSuccessCue == 0xFFFFFFFFu) mhSuccessCue = FindSuccessCue();
    if (mhSuccessCue != 0xFFFFFFFFu && gpAPIAudio != nullptr) {
        PlayCueExParams p;
        p.hCue = mhSuccessCue;
        // The cue plays on the audio manager's object when there is one, otherwise on this object.
        p.hObject = AudioManager::smhMyHandle != kInvalidGameObjHandle
                        ? AudioManager::smhMyHandle
                        : (gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                   : kInvalidGameObjHandle);
        gpAPIAudio->PlayCueEx(p);
    }
    ChallengeManager::UnlockChallengeReward(kCheatCostumes[cheat], 0);
    mText.mBuffer.Free();
    if (muiTextWindow != HUDWindowManager::kNoWindow) return;  // the window shown already says so
    mText.Initialize(true, kTextWindow_Select2);
    mText.mhText = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kTextCRC) : 0xFFFFFFFFu;
    // The window manager is given the address of a member, so the window must not outlast this
    // object. The id is kept to block a second window and to recognise the message that frees this
    // one.
    muiTextWindow = HUDWindowManager::AddComponent(&mText);
}

void CheatsManagerVK3380::DeactivateCheat(uint32_t) {}

int32_t CheatsManagerVK3380::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_CheatsSetSenseButton:
            if (data != nullptr) std::memcpy(&mhSenseButton, data, sizeof mhSenseButton);
            return 1;
        case GameMessages::kMsg_DebugConsoleCommand: {
            if (data == nullptr) return 1;
            const char* name = static_cast<const char*>(data);
            for (uint32_t c = 0; c < kCheatCount; ++c) {
                // A name that matches no cheat is ignored, and the message still counts as
                // handled. A match activates the cheat for player 0 without any sequence or
                // enabled detection.
                const bool same = gpAPIString != nullptr ? gpAPIString->StrCmp(name, kCheatNames[c]) == 0
                                                         : std::strcmp(name, kCheatNames[c]) == 0;
                if (same) ActivateCheat(c, 0);
            }
            return 1;
        }
        case GameMessages::kMsg_DebugConsoleRegister: {
            GameObjHandle console = kInvalidGameObjHandle;
            if (data != nullptr) std::memcpy(&console, data, sizeof console);
            if (console == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return 1;
            const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
            for (const char* name : kCheatNames) {
                // Each command carries this object's handle along with the name, so the console
                // knows whom the command belongs to.
                const CheatsConsoleCommand command{"Cheats", name, self};
                gpAPILogic->PostMessage(console, nullptr, GameMessages::kMsg_DebugConsoleAddCommand, &command,
                                        sizeof command, EngineStates_e(0xFFFFFFFFu));
            }
            return 1;
        }
        case GameMessages::kMsg_WindowComponentFreed: {
            uint32_t id = HUDWindowManager::kNoWindow;
            if (data != nullptr) std::memcpy(&id, data, sizeof id);
            // Other windows' ids pass without effect. Once the own window is freed, the next
            // activated cheat can show its text again.
            if (id == muiTextWindow) muiTextWindow = HUDWindowManager::kNoWindow;
            return 1;
        }
        case GameMessages::kMsg_WindowResult:
            return 1;
        default:
            return CheatsManager::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(CheatsManagerVK3380)
