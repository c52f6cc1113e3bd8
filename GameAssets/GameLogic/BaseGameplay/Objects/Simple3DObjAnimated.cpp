// Simple3DObjAnimated: a prop with an intro, a loop and an outro animation.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObjAnimated.h"

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Drives a three-slot animation cursor over the base prop. Init resolves the animation handles and
// the tree, then Reset rewinds the cursor and plays the first animation there is. From then on
// each end-of-cue message steps the cursor and chains the next animation. The parameter block is
// read again at each use, so speed, play mode and zone follow a reload, while the handles stay as
// Init found them. Entering the animation zone moves the cursor straight to the last slot and
// gives the zone up until the next Reset registers it again.
GL_LOGIC_FACTORY(Simple3DObjAnimated)

namespace {

constexpr uint32_t kSaNone = 0xFFFFFFFFu;
constexpr uint32_t kSaZoneType = 262;
// The message the prop posts itself to set its cue's speed once a chained animation plays.
constexpr uint32_t kSaMsgApplyAnimSpeed = kMsg_AnimationTimeRestart;  // 0x6492B74A
constexpr uint32_t kSaMsgReloadParams = kMsg_ReloadParams;            // 18
// The generic object tree's one cue, which every animation of the object plays on.
constexpr uint32_t kSaCue = 0x8A289DE7u;
const char* const kSaAnimNames[4] = {"intro", "loop", "outro", "none"};

}  // namespace

Simple3DObjAnimated::Simple3DObjAnimated(void* paramData)
    : Simple3DObj(paramData), mahAnims{kSaNone, kSaNone, kSaNone}, mTree(0, kGameObjHandle_Self) {}

Simple3DObjAnimated::~Simple3DObjAnimated() { ReleaseAnimZone(); }

// Runs the base's member set-up through InitMembers and leaves the start to Reset, which comes
// last because it plays on the tree and reads the handles prepared here. An animation that is not
// named keeps kSaNone and is not counted in muiPresent; with a count of 0 the tree is not even
// initialised.
void Simple3DObjAnimated::Init() {
    InitMembers();
    const trigger::Block block(GetParamData());
    muiPresent = 0;
    const uint32_t offsets[3] = {kOffIntro, kOffLoop, kOffOutro};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t crc = block.U32(offsets[i], kSaNone);
        mahAnims[i] = crc != kSaNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, crc) : kSaNone;
        if (mahAnims[i] != kSaNone) ++muiPresent;
    }
    muiCurrent = kAnim_None;
    muiPhase = 0;
    mhAnimZone = kInvalidGameObjHandle;
    if (muiPresent > 0 && gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kTreeType, kTreeCRC));
    }
    Reset();
}

void Simple3DObjAnimated::AdvanceCursor() { AdvanceFrom(muiPhase, false); }

// Picks the next animation but does not play it; the callers do. muiPhase holds the slot to try
// next, and an empty slot falls through to the following one. With only a loop in mode 0, phase 0
// skips the intro, sets phase 2 and picks the loop; the next step finds no outro and begins again
// from phase 0, which gives the loop once more.
void Simple3DObjAnimated::AdvanceFrom(uint32_t phase, bool restarted) {
    if (muiPresent == 0) {
        muiCurrent = kAnim_None;
        return;
    }
    const uint32_t mode = trigger::Block(GetParamData()).U32(kOffPlayMode, 0);
    switch (phase) {
        case 0:
            muiPhase = 1;
            if (mahAnims[kAnim_Intro] != kSaNone) {
                muiCurrent = kAnim_Intro;
                muiPlayFlags = kPlay_Once;
                return;
            }
            [[fallthrough]];
        case 1:
            muiPhase = 2;
            if (mahAnims[kAnim_Loop] != kSaNone) {
                muiCurrent = kAnim_Loop;
                muiPlayFlags = mode == 1 ? kPlay_Loop : kPlay_Once;
                return;
            }
            [[fallthrough]];
        case 2:
            if (mahAnims[kAnim_Outro] != kSaNone) {
                muiCurrent = kAnim_Outro;
                muiPlayFlags = mode == 0 ? kPlay_Once : kPlay_Repeat;
                // In mode 0 the phase returns to 0, so the end of the outro leads back to the
                // intro. In the other modes it stays 2, so each further step picks the outro
                // again.
                muiPhase = mode == 0 ? 0 : 2;
                return;
            }
            // The restarted flag limits the restart to one level of recursion. Without an outro
            // and with muiPresent above 0 there is an intro or a loop, so the restarted pass
            // returns before it gets back here.
            if (mode == 0 && !restarted) {
                AdvanceFrom(0, true);
                return;
            }
            muiCurrent = kAnim_None;
            if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), true);
            return;
        default: return;
    }
}

// A cursor at kAnim_None plays nothing; the test also keeps muiCurrent a valid index into mahAnims
// and the name table.
void Simple3DObjAnimated::StartCurrent() {
    if (muiCurrent >= kAnim_None) return;
    mTree.Play(kSaCue, mahAnims[muiCurrent], muiPlayFlags, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    VK_LOG("props", "F%u %s plays %s flags 0x%X", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           kSaAnimNames[muiCurrent], muiPlayFlags);
}

void Simple3DObjAnimated::Reset() {
    Simple3DObj::Reset();
    const trigger::Block block(GetParamData());
    // The zone is registered through a message posted to itself, which HandleMessage answers with
    // RegisterAnimZone. A zone that is still registered from an earlier Reset is kept, so repeated
    // resets do not register it twice.
    if (block.U32(kOffAnimZone, kSaNone) != kSaNone && mhAnimZone == kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RegisterZone, nullptr, 0, kPostQueue_Auto);
    }
    muiPhase = 0;
    AdvanceCursor();
    if (muiCurrent >= kAnim_None) return;
    StartCurrent();
    mTree.SetSpeed(kSaCue, block.F32(kOffSpeed, 1.0f));
    if (block.Flag(kOffRandomStart) && gpAPIAnimation != nullptr) {
        // The draw runs from 0 to 1 with both ends included: 0 gives 0.0 and 32767 gives 1.0. With
        // a 4 second animation a draw of 8192 starts it at about 1.0 second. Without the utility
        // facade it starts at 0.
        const float random = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand() % 32768u) / 32767.0f : 0.0f;
        gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), random * mTree.GetDuration(kSaCue));
    }
}

void Simple3DObjAnimated::ResetUpdateFrequency() {
    UpdateFrequencyParams params;
    // Gives logic and animation the same size-scaled curves, so both are throttled alike. When the
    // base cannot work them out, both keep the settings they have.
    if (!UpdateFrequencyBySize(params)) return;
    if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->UpdateFrequencySetParams(kGameObjHandle_Self, nullptr, params);
}

void Simple3DObjAnimated::RegisterAnimZone() {
    const uint32_t crc = trigger::Block(GetParamData()).U32(kOffAnimZone, kSaNone);
    if (crc == kSaNone || mhAnimZone != kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kSaZoneType, crc);
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // Only universes 0 and 1 have a camera lens to look up; with another value the zone is
    // registered with an invalid handle in its place.
    const GameObjHandle lens = universe < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(universe)) : kInvalidGameObjHandle;
    mhAnimZone = ZoneManager::RegisterZone(zone, lens, nullptr, false);
    if (mhAnimZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhAnimZone, kGameObjHandle_Self, nullptr, kZoneListenerDistance);
}

// Undoes RegisterAnimZone in reverse order, listener first and then zone. Clearing the handle
// makes a second call harmless and lets the next Reset register the zone again.
void Simple3DObjAnimated::ReleaseAnimZone() {
    if (mhAnimZone == kInvalidGameObjHandle) return;
    ZoneManager::RemoveZoneListener(mhAnimZone, kGameObjHandle_Self, nullptr);
    ZoneManager::RemoveZone(mhAnimZone);
    mhAnimZone = kInvalidGameObjHandle;
}

void Simple3DObjAnimated::HandleZoneEntered(GameObjHandle zone) {
    const uint32_t crc = trigger::Block(GetParamData()).U32(kOffAnimZone, kSaNone);
    // The base listens for a zone of its own through this same method, so a zone whose CRC is not
    // the animation zone's is passed on to it.
    if (crc == kSaNone || gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObjCRC(zone, nullptr) != crc) {
        Simple3DObj::HandleZoneEntered(zone);
        return;
    }
    ReleaseAnimZone();
    // Phase 2 skips whatever is left of the intro and loop. If there is no outro, AdvanceFrom
    // decides: mode 0 begins again at the first animation, another mode pauses the cue and
    // StartCurrent then does nothing.
    muiPhase = 2;
    AdvanceCursor();
    StartCurrent();
}

int32_t Simple3DObjAnimated::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_AnimCueEnd: {
            AdvanceCursor();
            if (muiCurrent < kAnim_None && data != nullptr) {
                // The chained animation is played through the message's own data instead of
                // StartCurrent, and its speed is set by a message posted afterwards, once the play
                // request has been made.
                AnimTreeHelper::Play(static_cast<AnimCueEnd_MsgData*>(data), mahAnims[muiCurrent], muiPlayFlags, 0, 0.0f, 0.0f,
                                     1.0f, 1.0f, 3);
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kSaMsgApplyAnimSpeed, nullptr, 0, kPostQueue_Auto);
            }
            return 0;
        }
        case kSaMsgReloadParams: Reset(); return 0;
        case kSaMsgApplyAnimSpeed:
            mTree.SetSpeed(kSaCue, trigger::Block(GetParamData()).F32(kOffSpeed, 1.0f));
            return 1;
        case kMsg_RegisterZone:
            RegisterAnimZone();
            // Breaks out instead of returning, so the base class also gets the registration
            // message.
            break;
        default: break;
    }
    return Simple3DObj::HandleMessage(message, data);
}
