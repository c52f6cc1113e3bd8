// The level trigger stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"

#include <cstdio>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/BaseGameplay/HitData.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Watches one condition per trigger and sends the lists in its parameter block when the condition
// is met. The constructor checks the block and keeps a pointer into it, so the block must outlive
// the object. Update tests the chosen mode's condition and calls Fire, which reads the lists
// straight from the block. HandleMessage and HandleAction change only the arming state that Update
// looks at, and a refused block leaves mbValid false, which no activation gets past.
constexpr uint32_t kAnyObjType = 264;
constexpr uint32_t kPadIndex = 0;
// A time reached within this of the asked seconds counts (a sum of frame steps falls short of
// the exact value by rounding).
constexpr float kTimeSlack = 1.0e-4f;

// Builds the word from single bytes, so neither alignment nor host byte order matters: 01 02 00 00
// gives 0x201, or 513. The four bytes must exist, hence the size checks before any field is read.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t FrameNow() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// Fire indexes this by Event_e, so the order must follow that enum.
const char* const kEventNames[] = {"enter", "exit", "time", "key"};

}  // namespace

DemoTrigger::DemoTrigger(void* paramData)
    : BaseLogic(1, paramData),
      mpBlock(nullptr),
      muiBlockSize(0),
      muiMode(0),
      muiChannel(kChannel_Trigger),
      muiParam(0),
      mszName{},
      mbValid(false),
      mbActive(false),
      mbInside(false),
      mbFired(false),
      mfElapsed(0.0f),
      mfHitDelay(-1.0f),
      mfCountTime(0.0f),
      mhZone(kInvalidGameObjHandle) {
    SetStateFn(0, UpdateFn(&DemoTrigger::Update), nullptr, nullptr);
    SetNextState(0);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    const uint32_t size = block != nullptr ? Le32(block) : 0;
    if (size >= kBlockSize) {
        // Stops at a zero or after 24 bytes; mszName is zeroed and one byte longer, so it stays
        // terminated. Spaces and unprintable bytes become '_' to keep the name one word in the
        // log: "gate 1" is logged as gate_1.
        for (uint32_t i = 0; i < kNameBytes && block[kOffName + i] != 0; ++i) {
            const char c = char(block[kOffName + i]);
            mszName[i] = c > ' ' && c < 127 ? c : '_';
        }
    }
    // Done before the refusals below, so that their log lines can still identify the object.
    if (mszName[0] == 0) {
        const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) : 0xFFFFFFFFu;
        std::snprintf(mszName, sizeof mszName, "crc:%08X", crc);
    }
    if (size < kBlockSize) {
        VK_LOG("trigger", "F%u trigger %s refused: block of %u bytes, want %u", FrameNow(), mszName, size,
               uint32_t(kBlockSize));
        return;
    }
    muiMode = Le32(block + kOffMode);
    // The common block is 68 bytes; a hitter needs 84, because Fire and PostHit read four more
    // words from byte 68 on.
    if (muiMode == kMode_Hitter && size < kHitterBlockSize) {
        VK_LOG("trigger", "F%u trigger %s refused: hitter block of %u bytes, want %u", FrameNow(), mszName, size,
               uint32_t(kHitterBlockSize));
        return;
    }
    if (muiMode > kMode_Count) {
        VK_LOG("trigger", "F%u trigger %s refused: unknown mode %u", FrameNow(), mszName, muiMode);
        return;
    }
    mpBlock = block;
    muiBlockSize = size;
    muiChannel = Le32(block + kOffChannel) == kChannel_Fx ? kChannel_Fx : kChannel_Trigger;
    muiParam = Le32(block + kOffParam);
    mbActive = (Le32(block + kOffFlags) & kFlag_ActiveAtLoad) != 0;
    mbValid = true;
}

const char* DemoTrigger::ChannelName() const { return muiChannel == kChannel_Fx ? "fx" : "trigger"; }

// Hitter and count fall through to the zone test that all three share. The dt argument is ignored;
// time comes from the engine's kDelta_UnscaledLimited step.
void DemoTrigger::Update(float) {
    if (!mbValid || !mbActive) return;
    switch (muiMode) {
    case kMode_Hitter:
        // Runs before the zone test, so a delay set by an entry starts counting on the next
        // update: 0.05 s at steps of 1/60 s hits on the third update after the entry. Leaving the
        // zone does not cancel it.
        if (mfHitDelay >= 0.0f && gpAPIEngine != nullptr) {
            mfHitDelay -= gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited);
            if (mfHitDelay <= kTimeSlack) {
                mfHitDelay = -1.0f;
                PostHit();
            }
        }
        [[fallthrough]];
    case kMode_Count:
        // The mode is tested again because a hitter passes through here too. mbInside is still the
        // last update's result; the entry itself is counted by Fire.
        if (muiMode == kMode_Count && mbInside && gpAPIEngine != nullptr) {
            mfCountTime += gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited);
            // CountHit resets the time to 0 and drops the excess: with steps of 0.03 s a hit is
            // counted after 17 steps, at 0.51 s, and the next period starts from 0.
            if (mfCountTime + kTimeSlack >= kCountPeriod) CountHit();
        }
        [[fallthrough]];
    case kMode_Zone: {
        if (gpAPIGameObj == nullptr || gpAPIZone == nullptr) return;
        if (mhZone == kInvalidGameObjHandle) mhZone = gpAPIGameObj->FindGameObjFromCRC(kAnyObjType, muiParam);
        // The controlled hero; universe 0's while no universe is controlled yet.
        GameObjHandle hero = PlayerData::GetObjControlled();
        if (hero == kInvalidGameObjHandle) hero = PlayerData::GetPlayerGameObj(0);
        bool inside = false;
        // Without a zone or a hero, inside stays false, so a hero who disappears while inside
        // causes an exit.
        if (mhZone != kInvalidGameObjHandle && hero != kInvalidGameObjHandle) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
            inside = gpAPIZone->IsPointInZone(mhZone, nullptr, pos);
        }
        if (inside != mbInside) {
            // Stored before Fire, because a list may send kMsg_Deactivate back to this trigger at
            // once, and the flag that clears must not be overwritten afterwards.
            mbInside = inside;
            Fire(inside ? kEvent_Enter : kEvent_Exit);
        }
        break;
    }
    case kMode_Time: {
        if (mbFired || gpAPIEngine == nullptr) return;
        float seconds;
        // The parameter word holds the bits of a float: 0x40200000 means 2.5 s.
        std::memcpy(&seconds, &muiParam, sizeof seconds);
        mfElapsed += gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited);
        if (mfElapsed + kTimeSlack >= seconds) {
            mbFired = true;
            Fire(kEvent_Time);
        }
        break;
    }
    case kMode_Key:
        if (gpAPIInput != nullptr && gpAPIInput->IsHWInputGamePadDown(kPadIndex, muiParam, 0xFFFFFFFFu)) Fire(kEvent_Key);
        break;
    default:
        break;
    }
}

// Sends the actions, then the messages, and last the hit or count that the mode adds. Only an exit
// uses the exit lists; time and key events use the enter lists.
void DemoTrigger::Fire(Event_e event) {
    VK_LOG(ChannelName(), "F%u trigger %s %s", FrameNow(), mszName, kEventNames[event]);
    const bool exit = event == kEvent_Exit;
    const uint8_t* end = mpBlock + muiBlockSize;
    const auto* actions =
        reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(mpBlock + (exit ? kOffExitActions : kOffEnterActions));
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, mpBlock, end);
    SendMessages(exit ? kOffExitMessages : kOffEnterMessages);
    if (muiMode == kMode_Hitter && event == kEvent_Enter) {
        float delay = 0.0f;
        std::memcpy(&delay, mpBlock + kOffHitDelay, 4);
        // Zero or less hits within this call; it cannot be stored as a wait, since a negative
        // mfHitDelay means nothing is pending.
        if (delay > 0.0f) {
            mfHitDelay = delay;
        } else {
            PostHit();
        }
    }
    if (muiMode == kMode_Count && event == kEvent_Enter) CountHit();
}

void DemoTrigger::CountHit() {
    mfCountTime = 0.0f;
    VK_LOG(ChannelName(), "F%u trigger %s count", FrameNow(), mszName);
    PlayerData::NewHit(1, 0);
}

// Looks the hero up when the hit is dealt, not at the entry, so after a delay the blow goes to
// whoever is controlled by then.
void DemoTrigger::PostHit() {
    GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) hero = PlayerData::GetPlayerGameObj(0);
    HitData hit;
    hit.uiType = Le32(mpBlock + kOffHitType);
    hit.uiEffect = Le32(mpBlock + kOffHitEffect);
    std::memcpy(&hit.iDamage, mpBlock + kOffHitDamage, 4);
    hit.hAttacker = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    hit.hSource = hero;
    if (gpAPIGameObj != nullptr) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        hit.afOrigin[0] = pos.x, hit.afOrigin[1] = pos.y, hit.afOrigin[2] = pos.z;
    }
    VK_LOG(ChannelName(), "F%u trigger %s hit %u effect %u damage %d", FrameNow(), mszName, hit.uiType, hit.uiEffect,
           hit.iDamage);
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint8_t wire[HitData::kWireSize];
    hit.ToBytes(wire);
    gpAPILogic->PostMessage(hero, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
}

void DemoTrigger::SendMessages(size_t listOffset) {
    const auto* list = reinterpret_cast<const GLArgBlockArray<MessageArgs>*>(mpBlock + listOffset);
    // A list that reaches outside the block is dropped whole, before any element is read.
    if (list->GetCount() == 0 || !list->IsInside(mpBlock, mpBlock + muiBlockSize)) return;
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const bool now = TriggerUtil::SendsAtOnce();
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        MessageArgs args;
        if (!list->GetElement(i, args)) continue;
        const GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(kAnyObjType, args.uiTargetCRC);
        if (target == kInvalidGameObjHandle) continue;
        // Clamped to the words an element holds: a count of 6 sends 4 words, or 16 bytes, and a
        // count of 0 sends a null payload.
        const uint32_t words = args.uiWordCount < kMaxPayloadWords ? args.uiWordCount : kMaxPayloadWords;
        void* payload = words != 0 ? args.auiWords : nullptr;
        if (now) {
            gpAPILogic->SendMessage(target, nullptr, args.uiMessage, payload);
        } else {
            gpAPILogic->PostMessage(target, nullptr, args.uiMessage, payload, words * 4, kPostQueue_Auto);
        }
    }
}

int32_t DemoTrigger::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        // Arming restarts the time mode but leaves mbInside alone, so a trigger that was already
        // active does not repeat its entry.
        mbActive = true;
        mbFired = false;
        mfElapsed = 0.0f;
        return 1;
    }
    if (message == kMsg_Deactivate) {
        mbActive = false;
        // No exit list is sent here, and if the hero is still in the zone at the next activation,
        // that counts as a new entry.
        mbInside = false;
        mfHitDelay = -1.0f;
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t DemoTrigger::HandleAction(DoActionData* data) {
    const int32_t result = BaseLogic::HandleAction(data);
    // The base class's result is returned unchanged, and a result of 0 also skips the arming
    // below.
    if (result == 0 || data == nullptr || data->pAction == nullptr) return result;
    uint32_t action = 0;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    // Only the two arming actions arm or disarm it; every other action leaves it as it is.
    if (action == kAction_Activate) HandleMessage(kMsg_Activate, nullptr);
    if (action == kAction_Deactivate) HandleMessage(kMsg_Deactivate, nullptr);
    return result;
}

GL_LOGIC_FACTORY(DemoTrigger)
