// The proximity trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ProximityTrigger.h"

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Measures each update how far a list of objects is from a centre, and sends action lists when one
// crosses the enter or leave limit. The constructor sizes the record array from the parameter
// block, Init resolves the handles and squares the limits, and UpdateActive then does the tests
// while the state is Active. Each record's bInside remembers the side its object was last on, and
// muiInside counts the records marked inside, so the two must change together. Messages and
// actions only switch states and clear these marks.
ProximityTrigger::ProximityTrigger(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mBlock(paramData),
      mhCenter(kInvalidGameObjHandle),
      mfEnterSq(0.0f),
      mfLeaveSq(0.0f),
      muiInside(0),
      muiSavedState(kState_Active),
      mpRecords(nullptr),
      muiRecordCount(0) {
    // 0xE000 is 0x2000 + 0x4000 + 0x8000: the level respawn, respawn reset and respawn done
    // groups.
    trigger::AddGroups(0xE000u);
    // Idle and Done get no functions, so the distance tests run in Active alone.
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    SetStateFn(kState_Active, UpdateFn(&ProximityTrigger::UpdateActive), nullptr, nullptr);
    SetStateFn(kState_Done, nullptr, nullptr, nullptr);
    // One record per element of an array that lies inside the block, never more.
    const uint32_t count = mBlock.Count<ProximityObjectArgs>(kOffObjects);
    if (count != 0) {
        mpRecords = static_cast<Record*>(DataUtil::MemAlloc(count * uint32_t(sizeof(Record)), kMemAlloc_Heap));
        // The count stays 0 when the allocation fails, so no loop touches a null mpRecords.
        if (mpRecords != nullptr) muiRecordCount = count;
    }
}

ProximityTrigger::~ProximityTrigger() { DataUtil::MemFree(mpRecords); }

void ProximityTrigger::Init() {
    BaseLogic::Init();
    // A named centre is looked up once here; the hero is asked for again in each update, since the
    // controlled object can change.
    if (!mBlock.Flag(kOffUseHero) && gpAPIGameObj != nullptr) {
        mhCenter = gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, mBlock.U32(kOffCenterCRC, 0xFFFFFFFFu));
    }
    const auto* objects = mBlock.Array<ProximityObjectArgs>(kOffObjects);
    // A record count above 0 means the same Array check passed in the constructor, so `objects` is
    // not null inside this loop.
    for (uint32_t i = 0; i < muiRecordCount; ++i) {
        ProximityObjectArgs args{};
        objects->GetElement(i, args);
        mpRecords[i].hObject = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, args.uiObjectCRC)
                                                       : kInvalidGameObjHandle;
        mpRecords[i].bInside = 0;
    }
    const float r = mBlock.F32(kOffRadius), m = mBlock.F32(kOffMargin);
    // Squared limits spare a square root per object. With radius 10 and margin 1 an object enters
    // below 81 and leaves above 121; at distance 10 (100) it keeps whichever side it had, so it
    // cannot flicker at the border.
    mfEnterSq = (r - m) * (r - m);
    mfLeaveSq = (r + m) * (r + m);
    muiSavedState = mBlock.Flag(kOffStartDisabled) ? kState_Idle : kState_Active;
    muiInside = 0;
    SetNextState(muiSavedState);
}

// Sends no leave lists. Objects still near the centre count as new and send their enter lists
// again at the next active update.
void ProximityTrigger::ClearInside() {
    for (uint32_t i = 0; i < muiRecordCount; ++i) mpRecords[i].bInside = 0;
    muiInside = 0;
}

void ProximityTrigger::UpdateActive(float) {
    if (trigger::RespawnPending() || gpAPIGameObj == nullptr) return;
    const GameObjHandle centre = mBlock.Flag(kOffUseHero) ? trigger::ControlledHero() : mhCenter;
    if (centre == kInvalidGameObjHandle) return;
    BUVector3 c(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(centre, nullptr, nullptr, nullptr, nullptr, &c);
    // Taken before the loop: the group enter test needs to know whether anything was inside when
    // the update began.
    const uint32_t before = muiInside;
    const bool once = mBlock.Flag(kOffOnce);
    const auto* objects = mBlock.Array<ProximityObjectArgs>(kOffObjects);
    bool entered = false, left = false;
    for (uint32_t i = 0; i < muiRecordCount; ++i) {
        Record& rec = mpRecords[i];
        // An object Init did not find is passed over for good, as handles are not looked up again
        // here.
        if (rec.hObject == kInvalidGameObjHandle) continue;
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(rec.hObject, nullptr, nullptr, nullptr, nullptr, &p);
        const float d2 = (p - c).LengthSq();
        const uint8_t* element = objects->GetElementData(i);
        ProximityObjectArgs args{};
        objects->GetElement(i, args);
        if (d2 < mfEnterSq && rec.bInside == 0) {
            ++muiInside;
            rec.bInside = 1;
            entered = true;
            VK_LOG("trigger", "F%u trigger %s enter %s", trigger::Frame(), trigger::SelfName().sz, LogNames::Of(args.uiObjectCRC).sz);
            // The list is named by its address in the block, not by the copy in `args`, because
            // SendList accepts only addresses inside the block. 16 is the offset of
            // uiEnterActions, 20 that of uiLeaveActions.
            mBlock.SendList(element + 16);
        } else if (d2 > mfLeaveSq && rec.bInside != 0) {
            --muiInside;
            rec.bInside = 0;
            left = true;
            VK_LOG("trigger", "F%u trigger %s leave %s", trigger::Frame(), trigger::SelfName().sz, LogNames::Of(args.uiObjectCRC).sz);
            mBlock.SendList(element + 20);
        } else {
            continue;
        }
        // The first crossing, in or out, ends a once-only trigger. Later objects are not tested,
        // but the group lists below still go out for this crossing.
        if (once) {
            SetNextState(kState_Done);
            break;
        }
    }
    const bool edgesOnly = mBlock.Flag(kOffGroupEdgesOnly);
    // With edges only, two objects entering together from an empty group send one group enter; a
    // third arriving later finds `before` at 2 and sends none.
    if (entered && !(edgesOnly && before != 0)) {
        VK_LOG("trigger", "F%u trigger %s group enter", trigger::Frame(), trigger::SelfName().sz);
        mBlock.SendList(kOffAnyEnterActions);
    }
    // With edges only, the group leave list goes out when the last object has left.
    if (left && !(edgesOnly && muiInside != 0)) {
        VK_LOG("trigger", "F%u trigger %s group leave", trigger::Frame(), trigger::SelfName().sz);
        mBlock.SendList(kOffAnyLeaveActions);
    }
}

int32_t ProximityTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Respawned:
        SetNextState(muiSavedState);
        return 1;
    case kMsg_RespawnReset:
        // Stops the tests until kMsg_Respawned restores the saved state, with every object counted
        // as outside.
        ClearInside();
        SetNextState(trigger::kNoState);
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        muiSavedState = uint8_t(GetNextState());
        return 1;
    case kMsg_Activate:
        ClearInside();
        SetNextState(kState_Active);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t ProximityTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_ProximityTriggerEnable) {
        ClearInside();
        SetNextState(kState_Active);
        return 1;
    }
    if (a.uiAction == kAction_ProximityTriggerDisable) {
        // Only an active trigger is stopped, so Idle and Done stay as they are. The inside marks
        // are left alone here; enabling clears them.
        if (GetCurrentState() == kState_Active) SetNextState(trigger::kNoState);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(ProximityTrigger)
