// Soft-body ropes.
#include "GameAssets/GameLogic/Common/Misc/SoftBodyRope.h"

#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

// Owns one spring system of the soft-body service and passes particle edits and anchors to it by
// handle. Create must come first and once per object; until it succeeds the handle is kNoRope and
// the other calls return without effect. The destructor gives the system back, which is why the
// class cannot be copied.
SoftBodyRope::~SoftBodyRope() {
    if (muiHandle != kNoRope && gpAPISoftBody != nullptr) gpAPISoftBody->SpringSysDestroy(muiHandle);
    muiHandle = kNoRope;
}

void SoftBodyRope::Create(SBRopeParams& params, uint32_t count, const SBSpringSystemParams* systemParams,
                          uint32_t collisionFlags) {
    if (gpAPISoftBody == nullptr) return;
    muiHandle = gpAPISoftBody->SpringSysCreate(kRopeType, &params, count);
    if (muiHandle == kNoRope) return;
    if (systemParams != nullptr) gpAPISoftBody->SpringSysSetParams(muiHandle, *systemParams);
    // Both flag sets are emptied first, since adding alone would leave flags the new system
    // already had.
    gpAPISoftBody->SpringSysRemoveCollisionObjFlags(muiHandle, 0xFFFFFFFFu);
    gpAPISoftBody->SpringSysRemoveCollisionEnvFlags(muiHandle, 0xFFFFFFFFu);
    gpAPISoftBody->SpringSysAddCollisionObjFlags(muiHandle, collisionFlags);
    gpAPISoftBody->SpringSysAddCollisionEnvFlags(muiHandle, collisionFlags);
}

void SoftBodyRope::SetRopePtPos(uint32_t index, const BXVector3& pos, bool resetVelocity) {
    if (gpAPISoftBody == nullptr || muiHandle == kNoRope) return;
    SBSpringParticleInfo info{};
    // Read first so that the fields not changed here are written back as they were.
    gpAPISoftBody->SpringSysGetParticleInfo(muiHandle, index, &info);
    info.vPosition = BUVector3(pos.x, pos.y, pos.z);
    // Without this the old previous position stays: a particle moved from x 0 to x 2 keeps a
    // difference of 2, which acts as velocity.
    if (resetVelocity) info.vPrevPosition = info.vPosition;
    gpAPISoftBody->SpringSysSetParticleInfo(muiHandle, index, &info);
}

void SoftBodyRope::AttachTo(const PositionHelper& target, uint32_t particle, uint32_t anchorFlags) {
    if (gpAPISoftBody == nullptr || muiHandle == kNoRope) return;
    // The position overload repeats the service and handle checks, so this hand-over needs no
    // others.
    if (target.GetObjHandle() == kInvalidGameObjHandle) {
        AttachTo(target.GetPos(), particle, anchorFlags);
        return;
    }
    SBParticleChildParams child{};
    child.uiObject = target.GetObjHandle();
    child.pQuery = nullptr;
    child.uiFlags = anchorFlags;
    child.uiParticle = particle;
    child.uiBone = target.GetBoneIndex();
    child.vOffset = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPISoftBody->ParticleAddChild(muiHandle, child);
}

// Builds the same child record as the object form, but with no object and with the position in the
// offset field.
void SoftBodyRope::AttachTo(const BXVector3& position, uint32_t particle, uint32_t anchorFlags) {
    if (gpAPISoftBody == nullptr || muiHandle == kNoRope) return;
    SBParticleChildParams child{};
    child.uiObject = kInvalidGameObjHandle;
    child.pQuery = nullptr;
    child.uiFlags = anchorFlags;
    child.uiParticle = particle;
    child.uiBone = 255;
    child.vOffset = BUVector3(position.x, position.y, position.z);
    gpAPISoftBody->ParticleAddChild(muiHandle, child);
}
