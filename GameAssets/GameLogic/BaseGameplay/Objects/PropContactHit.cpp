// The contact hit of the level's props.
#include "GameAssets/GameLogic/BaseGameplay/Objects/PropContactHit.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace prophit {

// Gives props a hit to post to the hero who touches them and a way to set collision flags on their
// physics primitives. Both functions act on the calling object through the self handle, so they
// have to run in that prop's own logic. PostContactHit works on its own copy of the hit and fills
// in the parts shared by the props, while ApplyToPrims changes the caller's record as it goes.
void PostContactHit(HitData hit, GameObjHandle hero, const BUVector3& point) {
    if (gpAPILogic == nullptr) return;
    hit.uiTagValue = 0;
    hit.uiFlags = 0x12u;
    hit.hAttacker = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    hit.hSource = kInvalidGameObjHandle;
    hit.afOrigin[0] = point.x, hit.afOrigin[1] = point.y, hit.afOrigin[2] = point.z;
    BUVector3 right(1.0f, 0.0f, 0.0f);
    // The (1, 0, 0) above is the fallback direction when there is no object API.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, nullptr, nullptr, nullptr);
    // With a right axis of (0, 0, 1), a draw of 7 gives (0, 0, -1) and a draw of 8 keeps the axis
    // as it is.
    const float sign = gpAPIUtil != nullptr && (gpAPIUtil->Rand() & 1u) != 0 ? -1.0f : 1.0f;
    hit.afDirection[0] = sign * right.x, hit.afDirection[1] = sign * right.y, hit.afDirection[2] = sign * right.z;
    gpAPILogic->PostMessage(hero, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
    VK_LOG("props", "F%u %s contact hit %d", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, hit.iDamage);
}

}  // namespace prophit

namespace prophit {

void ApplyToPrims(const void* block, uint32_t listOffset, SetAllObjColPrimData& record) {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    auto apply = [&](uint32_t index) {
        const uint32_t words[4] = {gpAPIPhysic->ColPrimCollisionFlagsObjGet(kGameObjHandle_Self, nullptr, index),
                                   gpAPIPhysic->ColPrimCollisionFlagsEnvGet(kGameObjHandle_Self, nullptr, index),
                                   gpAPIPhysic->ColPrimNoCRFlagsObjGet(kGameObjHandle_Self, nullptr, index),
                                   gpAPIPhysic->ColPrimNoCRFlagsEnvGet(kGameObjHandle_Self, nullptr, index)};
        // The pointers must stay in the same order as the words read above, because the loop pairs
        // them by index.
        uint32_t* targets[4] = {&record.uiColObjAdd, &record.uiColEnvAdd, &record.uiNoCRObjAdd, &record.uiNoCREnvAdd};
        for (int k = 0; k < 4; ++k) {
            // The whole word is replaced, not merged: a primitive holding 0x80000004 turns a
            // requested 0x1 into 0x80000004, and the 0x1 bit is gone from the record.
            if ((words[k] & 0x80000000u) != 0) *targets[k] = words[k];
        }
        PhysicUtil::SetObjColPrim(kGameObjHandle_Self, nullptr, index, &record);
    };
    uint32_t crcs[32];
    const uint32_t named = fxlogic::CrcList(camparams::Reader(block), block, listOffset, 32, crcs);
    // An empty list selects all primitives, but a list whose names are all unknown changes none.
    if (named == 0) {
        for (uint32_t i = 0; i < prims; ++i) apply(i);
        return;
    }
    for (uint32_t i = 0; i < named; ++i) {
        // This value marks an entry without a name, so it is skipped before the lookup.
        if (crcs[i] == 0xFFFFFFFFu) continue;
        const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crcs[i]);
        if (index >= 0) apply(uint32_t(index));
    }
}

}  // namespace prophit
