// Object helpers.
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"

namespace GOUtil {

namespace {

float Dot(const BUVector3& a, const BUVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The directions SetPos may be given: both, or neither when they cannot orient the object.
void Directions(const BUVector3*& up, const BUVector3*& forward) {
    if (up == nullptr || forward == nullptr) return;
    if (!CanOrient(*up, *forward)) {
        up = nullptr;
        forward = nullptr;
    }
}

}  // namespace

bool CanOrient(const BUVector3& up, const BUVector3& forward) {
    const float lengths = Dot(up, up) * Dot(forward, forward);
    if (!(lengths > 0.000001f)) return false;
    const float d = Dot(up, forward);
    return std::fabs(d * d / lengths - 1.0f) > 0.0001f;
}

void SafeSetPos(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                const BUVector3* pos) {
    Directions(up, forward);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(obj, query, up, forward, pos);
}

void SafeSetPosAt(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                  const BUVector3* pos) {
    Directions(up, forward);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPosAt(obj, query, up, forward, pos);
}

void SafeBoneGetWorldPos(GameObjHandle obj, GetObjParams* query, uint32_t bone, BUVector3* axisA, BUVector3* axisB,
                         BUVector3* axisC, BUVector3* pos) {
    if (bone == kNoBone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(obj, query, axisA, axisB, axisC, pos);
    } else if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(obj, query, bone, axisA, axisB, axisC, pos);
    }
}

bool PositionsCloserThanValue(BUVector3 a, BUVector3 b, float distance, bool ignoreHeight) {
    if (ignoreHeight) {
        a.y = 0.0f;
        b.y = 0.0f;
    }
    const BUVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return Dot(d, d) <= distance * distance;
}

bool CheckDistanceCloserThanValue(GameObjHandle a, GetObjParams* queryA, GameObjHandle b, GetObjParams* queryB,
                                  float distance, bool ignoreHeight, uint32_t boneA, uint32_t boneB) {
    BUVector3 pa(0.0f, 0.0f, 0.0f), pb(0.0f, 0.0f, 0.0f);
    SafeBoneGetWorldPos(a, queryA, boneA, nullptr, nullptr, nullptr, &pa);
    SafeBoneGetWorldPos(b, queryB, boneB, nullptr, nullptr, nullptr, &pb);
    return PositionsCloserThanValue(pa, pb, distance, ignoreHeight);
}

void SetObjectOpacityRecursive(GameObjHandle obj, float opacity, GetObjParams* query) {
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(obj, query, opacity);
    if (gpAPIGameObj == nullptr) return;
    for (GameObjHandle c = gpAPIGameObj->GetChild(obj, query); c != kInvalidGameObjHandle;
         c = gpAPIGameObj->GetSibling(c, nullptr)) {
        SetObjectOpacityRecursive(c, opacity, nullptr);
    }
}

}  // namespace GOUtil
