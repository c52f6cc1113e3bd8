// The stand-in hero's limb check: one limb solved toward a point, beside the engine's two-bone
// slot on the same chain.
#include <cmath>
#include <cstring>

#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

namespace {

// Gives the world origin when the 3D object interface is absent, since the start value is then
// left as it is.
BXVector3 DemoIKBonePos(uint32_t bone) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

}  // namespace

// Compares two solves of one limb from the same starting pose. The engine's answer is worked out
// on vectors alone and moves no bone. Then the hero's own solve runs, and the bones are read again
// to measure it. The first pose must therefore be read before the hero's solve.
int32_t DemoHeroVK::CheckIKLimb(const void* data) {
    if (data == nullptr) return 0;
    uint32_t limb = 0;
    float t[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(&limb, data, sizeof limb);
    std::memcpy(t, static_cast<const uint8_t*>(data) + 4, sizeof t);
    if (limb > 3 || !std::isfinite(t[0]) || !std::isfinite(t[1]) || !std::isfinite(t[2])) return 0;
    const BXVector3 T(t[0], t[1], t[2]);
    // Each limb owns three entries in the order end, middle, root: limb 3 is the second arm, so it
    // reads the arm entries 3 to 5.
    const uint32_t* entries = limb < 2 ? &smuiIKLegBones[limb * 3] : &smuiIKArmBones[(limb - 2) * 3];
    const uint32_t end = GetBone(entries[0]), mid = GetBone(entries[1]), root = GetBone(entries[2]);
    if (end == kNoBone || mid == kNoBone || root == kNoBone) {
        VK_LOG("hero", "F%u %s ik limb %u no bones", camlog::Frame(), LogName(), limb);
        return 0;
    }
    const BXVector3 R = DemoIKBonePos(root), M = DemoIKBonePos(mid), E = DemoIKBonePos(end);
    // The engine's slot from the same pose: the upper bone turned about the root, then the
    // middle one toward the target.
    BXVector3 reference = E;
    BUQuaternion q, q2;
    float lowerLength = 0.0f;
    BUVector3 side(1.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, root, &side, nullptr, nullptr, nullptr);
    if (ANProceduralIK::SolveUpper(R, M, E, T, side, q, lowerLength)) {
        BUVector3 up, low;
        // The lower bone hangs from the upper one, so both vectors take the same turn before the
        // middle joint is solved.
        q.Rotate(up, BUVector3(M - R));
        q.Rotate(low, BUVector3(E - M));
        const BUVector3 M2 = BUVector3(R) + up, E2 = M2 + low;
        BUVector3 low2 = low;
        // If the middle joint has no solution, the reference keeps the lower bone as the upper
        // turn left it; if the upper one has none, it stays at the unsolved end.
        if (ANProceduralIK::SolveMiddle(M2, E2, T, lowerLength, q2)) q2.Rotate(low2, low);
        reference = BXVector3(M2 + low2);
    }
    if (limb < 2) {
        UpdateIKLegOri(limb, T, nullptr, 1.0f);
    } else {
        UpdateIKArmOri(limb - 2, T, nullptr);
    }
    const BXVector3 M3 = DemoIKBonePos(mid), E3 = DemoIKBonePos(end);
    // Bone lengths come from the pose before the solve. With two bones of 0.4 and a point 1.0 from
    // the root, reach is 0.8, so even a straight limb ends 0.2 short.
    const float reach = (M - R).Length() + (E - M).Length();
    if ((T - R).Length() >= reach) {
        BXVector3 a = M3 - R, b = E3 - M3;
        const float la = a.Length(), lb = b.Length();
        // The cosine between the two bones, 1 (no bend) when either has no length. The clamp below
        // keeps rounding from pushing it outside what acos accepts.
        const float c = la > 1e-6f && lb > 1e-6f ? (a * b) / (la * lb) : 1.0f;
        const float bend = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
        VK_LOG("hero", "F%u %s ik limb %u stretched bend %.2f short %.4f", camlog::Frame(), LogName(), limb, double(bend),
               double((E3 - T).Length()));
        return 1;
    }
    VK_LOG("hero", "F%u %s ik limb %u error %.4f ref %.4f", camlog::Frame(), LogName(), limb, double((E3 - T).Length()),
           double((E3 - reference).Length()));
    return 1;
}
