// The Ostral hero's trail clones.
#include "GameAssets/GameLogic/BaseOstral/Objects/VKOEvadeTrailClone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseOstral/PC/OstralRules.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Poses and fades a clone, driven by a start message and the active state's update. The start
// copies the hero's bones, sets the opacity and marks the clone as shown. Each update lowers the
// opacity, repeats the copy when refreshing, and switches the object off once the fade is over,
// ready for another start. All clones share this table, which pairs the source's bone index in
// column 0 with the clone's in column 1, so it must be built before a pose is copied.
uint32_t VKOEvadeTrailClone::smBoneMatchupTable[VKOEvadeTrailClone::kBoneCount][2] = {};
// One flag for all clones: the first Init builds the table and later ones reuse it, which holds as
// long as the clones share one bone layout.
bool VKOEvadeTrailClone::smbInitData = false;

namespace {
constexpr uint32_t kOstralUniverse = 1;
}  // namespace

VKOEvadeTrailClone::VKOEvadeTrailClone(void* paramData) : BaseObject(kState_Count, paramData, false) {
    SetStateFn(kState_Active, UpdateFn(&VKOEvadeTrailClone::UpdateActive), StateFn(&VKOEvadeTrailClone::EnterActive), nullptr);
}

// Clears the flag for every clone, so the next Init builds the table again. The old entries stay
// in place and serve the remaining clones until then.
VKOEvadeTrailClone::~VKOEvadeTrailClone() { smbInitData = false; }

void VKOEvadeTrailClone::Init() {
    BaseObject::Init();
    if (!smbInitData) InitTable();
}

void VKOEvadeTrailClone::InitTable() {
    const GameObjHandle reference =
        gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kReferenceModelType, kReferenceModelCRC) : kInvalidGameObjHandle;
    // Row n belongs to kBoneCRCs[n] in both columns, so the order of that list is free but its
    // length must match kBoneCount.
    for (uint32_t row = 0; row < kBoneCount; ++row) {
        uint32_t source = 0xFFFFFFFFu, own = 0xFFFFFFFFu;
        if (gpAPI3dObj != nullptr) {
            if (reference != kInvalidGameObjHandle) source = gpAPI3dObj->FindBoneIndexFromCRC(reference, nullptr, kBoneCRCs[row]);
            own = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kBoneCRCs[row]);
        }
        // A bone that was not looked up is stored as 0xFFFFFFFF, which also overwrites an index
        // left from an earlier build.
        smBoneMatchupTable[row][0] = source;
        smBoneMatchupTable[row][1] = own;
    }
    // Set whatever the lookups gave; they are tried again only after a destructor has cleared the
    // flag.
    smbInitData = true;
}

const char* VKOEvadeTrailClone::Name() {
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

int32_t VKOEvadeTrailClone::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_TrailCloneStart) {
        // A record shorter than the lifetime and the refresh byte is refused (a sent message's
        // size is not known: 0xFFFFFFFF).
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (data == nullptr || size < kStartRecordSize) return 0;
        TrailCloneStartData start;
        // Copies 5 bytes, the lifetime in 0 to 3 and the refresh byte in 4. The padding keeps its
        // zeros, so a sender may leave it out.
        std::memcpy(&start, data, kStartRecordSize);
        mfLifetime = start.fLifetime;
        mbRefresh = start.ucRefresh != 0;
        // The pose is copied below at the start itself, so the first refresh is due a full delay
        // later.
        mfRefreshCountdown = sfkEvadeTrailRefreshDelay;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // The opacity kept by the engine is the fade's only progress value. Setting it again lets
        // a clone that is reused in mid-fade start afresh.
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, sfkEvadeTrailStartOpacity);
        // For a clone that does not refresh, this is the only pose it takes.
        UpdateBones();
        mbShown = true;
        VK_LOG("heroobj", "F%u VKOEvadeTrailClone %s start lifetime %.2f", camlog::Frame(), Name(), double(mfLifetime));
        SetNextState(kState_Active);
        return 1;
    }
    if (message == kMsg_TrailCloneStopRefresh) {
        // Freezes the pose only; the fade goes on to its end.
        mbRefresh = false;
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

void VKOEvadeTrailClone::UpdateBones() {
    // The source: universe 1's controlled object; a killed one counts as none, and without one
    // the clone keeps the pose it has.
    GameObjHandle source = PlayerData::GetPlayerGameObj(kOstralUniverse);
    if (source != kInvalidGameObjHandle && (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(source, nullptr))) {
        source = kInvalidGameObjHandle;
    }
    if (source == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    for (uint32_t row = 0; row < kBoneCount; ++row) {
        // Identity values, which stay in force for any vector the getter does not write. The side
        // axis is fetched but not passed on, as the setter takes up, at and position.
        BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetLocalPos(source, nullptr, smBoneMatchupTable[row][0], &side, &up, &at, &pos);
        gpAPI3dObj->BoneSetLocalPos(kGameObjHandle_Self, nullptr, smBoneMatchupTable[row][1], &up, &at, &pos);
    }
}

// Nothing to do on entry: the start message has already set pose, opacity and countdown.
void VKOEvadeTrailClone::EnterActive(uint32_t) {}

void VKOEvadeTrailClone::UpdateActive(float dt) {
    // The state stays active after the fade, so this flag is what keeps a finished clone idle
    // until its next start.
    if (!mbShown) return;
    // A negative or non-finite frame time counts as 0, which holds the fade and the refresh still
    // for that update.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    // A lifetime of 1.5 s gives 0.6 / 1.5 = 0.4 per second, so a step of 0.05 s takes the opacity
    // from 0.6 to 0.58.
    const float rate = ostral::TrailFadeRate(sfkEvadeTrailStartOpacity, mfLifetime);
    const float current = gpAPI3dObj != nullptr ? gpAPI3dObj->GetObjectOpacity(kGameObjHandle_Self, nullptr) : 0.0f;
    // An infinite rate (no lifetime) fades out on the first update.
    const float opacity = std::isinf(rate) ? -1.0f : current - rate * step;
    if (opacity < 0.0f) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        mbShown = false;
        VK_LOG("heroobj", "F%u VKOEvadeTrailClone %s off", camlog::Frame(), Name());
        return;
    }
    if (mbRefresh) {
        mfRefreshCountdown -= step;
        if (mfRefreshCountdown < 0.0f) {
            // Restarts at the full delay and drops the overshoot. With steps of 0.06 s the
            // countdown runs 0.14, 0.08, 0.02, -0.04, so the pose is copied every 0.24 s.
            mfRefreshCountdown = sfkEvadeTrailRefreshDelay;
            UpdateBones();
        }
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
}

GL_LOGIC_FACTORY(VKOEvadeTrailClone)
