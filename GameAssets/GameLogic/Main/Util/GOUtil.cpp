// Object helpers.
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace ParamDescBlocks {

// Wraps the engine's object, 3D, animation, logic and physics interfaces with null checks, so a
// missing interface skips the call it would have served. Positions are read through
// SafeBoneGetWorldPos, on which both the distance test and the attaching of children build.
// Placement passes a direction check before the engine is called. Update frequencies take a longer
// path: level bytes are decoded by Read, turned into engine records with scaled distances, then
// applied section by section. The helpers keep no state of their own between calls.
bool UpdateFrequencyArgs::Read(const void* data, uint32_t size, UpdateFrequencyArgs& out) {
    if (data == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < 3; ++i) out.auiLead[i] = CMReadLe32(p + 4 * i);
    p += 12;
    // The list order is the byte order of the block, so animation must stay first. Each section
    // takes 8 + 6 * 8 = 56 bytes, and 12 + 2 * 56 + 16 = 140 is the kSize checked on entry.
    for (Section* s : {&out.mAnimation, &out.mLogic}) {
        s->uiEnable = CMReadLe32(p);
        s->uiDistanceMode = CMReadLe32(p + 4);
        p += 8;
        for (Pair* set : {s->aNear, s->aFar}) {
            for (uint32_t i = 0; i < 3; ++i, p += 8) set[i] = {CMReadLeF32(p), CMReadLeF32(p + 4)};
        }
    }
    out.uiPhysicsEnable = CMReadLe32(p);
    out.uiPhysicsDistanceMode = CMReadLe32(p + 4);
    out.afPhysicsDistance[0] = CMReadLeF32(p + 8);
    out.afPhysicsDistance[1] = CMReadLeF32(p + 12);
    return true;
}

}  // namespace ParamDescBlocks

namespace GOUtil {

namespace {

float Dot(const BUVector3& a, const BUVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The directions SetPos may be given: both, or neither when they cannot orient the object.
void Directions(const BUVector3*& up, const BUVector3*& forward) {
    // Both parameters are references to the caller's pointers, so clearing them below changes what
    // the caller then hands to the engine.
    if (up == nullptr || forward == nullptr) return;
    if (!CanOrient(*up, *forward)) {
        up = nullptr;
        forward = nullptr;
    }
}

}  // namespace

bool CanOrient(const BUVector3& up, const BUVector3& forward) {
    // Product of the two squared lengths. The inputs need not be normalised, because the test
    // below divides by it.
    const float lengths = Dot(up, up) * Dot(forward, forward);
    // Written as a negated comparison so that NaN input is rejected too. It also keeps a zero
    // length out of the division below.
    if (!(lengths > 0.000001f)) return false;
    const float d = Dot(up, forward);
    // d * d / lengths is the squared cosine of the angle between the two, so parallel and opposite
    // directions both give 1 and fail. Up (0,1,0) with forward (0,1,1) gives 1 / 2, which is 0.5
    // away from 1 and passes; forward (0,2,0) gives 4 / 4 and fails.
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
    // A bone index goes to the 3D interface, the object itself to the general one. When the needed
    // interface is missing the outputs are not written, so callers should initialise them.
    if (bone == kNoBone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(obj, query, axisA, axisB, axisC, pos);
    } else if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(obj, query, bone, axisA, axisB, axisC, pos);
    }
}

bool PositionsCloserThanValue(BUVector3 a, BUVector3 b, float distance, bool ignoreHeight) {
    // The positions are by-value copies, so flattening them does not touch the caller's vectors.
    if (ignoreHeight) {
        a.y = 0.0f;
        b.y = 0.0f;
    }
    const BUVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    // Compares squares to avoid a root, and the limit itself counts as close. For (0,10,0) and
    // (3,0,4) with distance 5, ignoring height gives 25 <= 25 and true; with height it is 125 and
    // false.
    return Dot(d, d) <= distance * distance;
}

bool CheckDistanceCloserThanValue(GameObjHandle a, GetObjParams* queryA, GameObjHandle b, GetObjParams* queryB,
                                  float distance, bool ignoreHeight, uint32_t boneA, uint32_t boneB) {
    // Zeroed because the position helper may leave them unwritten.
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
        // The query describes only the object the caller named, so the objects below it are
        // addressed by handle alone.
        SetObjectOpacityRecursive(c, opacity, nullptr);
    }
}

void AddChildKeepPosOri(GameObjHandle parent, GetObjParams* parentQuery, GameObjHandle child,
                        GetObjParams* childQuery, uint32_t bone, BXVector3* localPosition,
                        BXMatrix3* localOrientation) {
    if (gpAPIGameObj == nullptr) return;
    BXMatrix3 parentAxes;
    BXVector3 parentPos;
    // The parent's axes and the child's world placement are both read before the attachment, since
    // they are the world values from which the local ones are computed.
    SafeBoneGetWorldPos(parent, parentQuery, bone, &parentAxes.row[0], &parentAxes.row[1], &parentAxes.row[2],
                        &parentPos);
    BXVector3 childUp, childAt, childPos;
    gpAPIGameObj->GetPos(child, childQuery, nullptr, &childUp, &childAt, &childPos);
    if (bone == kNoBone) {
        gpAPIGameObj->AddChild(parent, parentQuery, child, childQuery);
    } else if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->AddChild(parent, parentQuery, child, childQuery, bone);
    }
    // Row vectors: world = local x axes + origin, so local = axes x (world - origin) for
    // orthonormal axes (each component is the dot product with one of the parent's axes).
    const BXVector3 offset = parentAxes * (childPos - parentPos);
    const BXVector3 up = parentAxes * childUp;
    const BXVector3 at = parentAxes * childAt;
    // Done after the attachment, with values already expressed in the parent's frame. With
    // unrotated parent axes at (10,0,0) and a child at (12,0,0), the offset written is (2,0,0).
    gpAPIGameObj->SetPos(child, childQuery, &up, &at, &offset);
    if (localOrientation != nullptr) {
        // The orientation is read back from the engine rather than assembled from up and at, so
        // the caller receives all three axes as the engine holds them.
        gpAPIGameObj->GetLocalPos(child, childQuery, &localOrientation->row[0], &localOrientation->row[1],
                                  &localOrientation->row[2], nullptr);
    }
    if (localPosition != nullptr) *localPosition = offset;
}

UpdateFrequencyParams UpdateFrequencyRecord(const ParamDescBlocks::UpdateFrequencyArgs::Section& section,
                                            float scale) {
    UpdateFrequencyParams out;
    const ParamDescBlocks::UpdateFrequencyArgs::Pair* sets[2] = {section.aNear, section.aFar};
    UpdateFrequencyCurve* halves[2] = {&out.mVisible, &out.mHidden};
    // The near set fills the visible curve and the far set the hidden one. Only distances are
    // scaled, delays are copied: with a scale of 60, a pair of (0.5, 2) becomes distance 30 and
    // delay 2.
    for (uint32_t h = 0; h < 2; ++h) {
        UpdateFrequencyCurve& c = *halves[h];
        c.uiTag = UpdateFrequencyCurve::kTag;
        c.uiSize = UpdateFrequencyCurve::kSize;
        c.fNearDistance = sets[h][0].fDistance * scale;
        c.fNearDelay = sets[h][0].fValue;
        c.fMiddleDistance = sets[h][1].fDistance * scale;
        c.fMiddleDelay = sets[h][1].fValue;
        c.fFarDistance = sets[h][2].fDistance * scale;
        c.fFarDelay = sets[h][2].fValue;
        c.fMaxDistance = 0.0f;
    }
    return out;
}

PSUpdateFrequencyParams PhysicsUpdateFrequencyRecord(const ParamDescBlocks::UpdateFrequencyArgs& args,
                                                     float scale) {
    PSUpdateFrequencyParams out;
    out.fDistance0 = args.afPhysicsDistance[0] * scale;
    out.fDistance1 = args.afPhysicsDistance[1] * scale;
    return out;
}

namespace {

constexpr uint32_t kGOUtil3dObjType = 258;

// 1, or the calling object's clip distance for a section whose distances are multiples of it.
float GOUtilSectionScale(uint32_t mode) {
    // Falls back to 1, leaving distances as written, when the mode differs or the 3D interface is
    // missing.
    if (mode != ParamDescBlocks::UpdateFrequencyArgs::kMode_ClipDistance || gpAPI3dObj == nullptr) return 1.0f;
    return gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
}

}  // namespace

void ApplyUpdateFreqParams(GameObjHandle obj, GetObjParams* query, const ParamDescBlocks::UpdateFrequencyArgs& args) {
    if (gpAPIGameObj == nullptr) return;
    const auto& anim = args.mAnimation;
    // The type is checked because the section may be enabled in data for an object that is not a
    // 3D object; such an object skips animation but still gets its logic section.
    if (anim.uiEnable != 0 && gpAPIAnimation != nullptr && gpAPIGameObj->GetType(obj, query) == kGOUtil3dObjType) {
        gpAPIAnimation->UpdateFrequencySetParams(obj, query, UpdateFrequencyRecord(anim, GOUtilSectionScale(anim.uiDistanceMode)));
    }
    const auto& logic = args.mLogic;
    if (logic.uiEnable != 0 && gpAPILogic != nullptr) {
        // Each section computes its own scale, so one may hold absolute distances while another
        // holds multiples of the clip distance.
        gpAPILogic->SetUpdateFrequency(obj, query, UpdateFrequencyRecord(logic, GOUtilSectionScale(logic.uiDistanceMode)));
    }
    if (args.uiPhysicsEnable != 0 && gpAPIPhysic != nullptr && gpAPIGameObj->HasPhysic(obj, query)) {
        gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr,
                                          PhysicsUpdateFrequencyRecord(args, GOUtilSectionScale(args.uiPhysicsDistanceMode)));
    }
}

void AddDistanceDeactivation() {
    constexpr float kNoClip = 1.5e37f;
    constexpr float kFadeDistance = 55.0f, kClipDistance = 60.0f;
    if (GameManager::smuiSpawnStatus != 2 || gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) return;
    float clip = gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
    // The negated comparison treats NaN like an unset distance.
    if (!(clip <= kNoClip)) {
        gpAPI3dObj->SetFadeAndClipDistance(kGameObjHandle_Self, nullptr, kFadeDistance, kClipDistance);
        // Keeps the local value in step with what was just set, so the registration below uses 60
        // and not the huge value read before.
        clip = kClipDistance;
    }
    GODeactivableDistances distances;
    // Deactivation and physics share one distance, so both end where the object is clipped.
    distances.fDeactivation = clip;
    distances.fPhysic = clip;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

}  // namespace GOUtil
