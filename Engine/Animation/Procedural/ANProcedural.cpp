// The procedural slot base: the table of kinds, the tree and post-physics passes, target
// points and the lazily computed bone matrices of one aimed bone.
#include "Engine/Animation/Procedural/ANProcedural.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/Procedural/ANConstraint.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/Procedural/ANProceduralBanking.h"
#include "Engine/Animation/Procedural/ANProceduralBoneTrack.h"
#include "Engine/Animation/Procedural/ANProceduralInertia.h"
#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/Animation/RZAnimProc.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

// Creates procedural slots from cue records, runs them in the tree walk or after physics, and
// supplies the bone maths for aiming. Create checks the records, starts a slot of the matching
// kind and, for a post-physics slot, links it into the handler's list and registers the handler.
// For such a slot Update just stores the frame and weight, which UpdatePostPhysic later checks
// before it computes into the slot's own buffer and brings the result into the tree's. Other slots
// write the node's destination during the walk. ANProcTargetInfo caches the matrices of one aimed
// bone and turns a target point into a rotation.
int64_t ANProcedural::msiFrameOverride = -1;

namespace {
constexpr uint32_t kMaxPostPhysic = 16;
// Packed from the front: the first null ends the list for every scan below, so a removal has to
// close the gap it leaves.
ANAnimationHandler* gapPostPhysic[kMaxPostPhysic] = {};


// The object a target names: null for none (-1, the unsupported handle, nothing found).
GOGameObj* ResolveTargetObj(uint32_t handle) {
    if (handle == ProceduralTarget::kNoObject || handle == 0x80000006u) return nullptr;
    return GOGameObjMgrBC::GetObjEx(handle, nullptr, nullptr, GameObjectTypes_e(264), false, false);
}

// A bone's world matrix on a resolved 3D object (its handler's pose, else its world matrix).
void ObjBoneWorld(GOGameObj& obj, uint32_t bone, BUMatrix& out) {
    if (obj.GetType() == kGOType_3dObj) {
        GO3dObj& o = static_cast<GO3dObj&>(obj);
        // An object without a handler, or a bone index past the handler's count, falls through to
        // the object's own matrix instead of failing.
        if (ANAnimationHandler* h = o.GetAnimHandler(); h && bone < h->GetBoneCount()) {
            ANUtils::ComputeWorldMatrix(*h, nullptr, bone, &out);
            return;
        }
    }
    out = obj.GetWorldMatrix();
}

bool IsOwnObject(uint32_t handle) { return handle == ProceduralTarget::kOwnObject; }
}  // namespace

// ---- helpers ----

void ANProcOwnerWorld(const ANAnimationHandler& h, BUMatrix& out) {
    // With neither matrix set the result is the identity, so owner space and world space are the
    // same.
    if (h.pOwnerLocal) out = *h.pOwnerLocal;
    else out.SetIdentity();
    if (h.pParentWorld) out.Multiply(out, *h.pParentWorld);
}

uint32_t ANProcParent(const ANAnimationHandler& handler, uint32_t bone) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h || bone >= h->GetBoneCount()) return 255;
    const int32_t p = h->GetBones()[bone].iParent;
    // A parent index that is not below the bone's own counts as no parent, so a walk upward meets
    // ever smaller indices and must end. Bone 5 with parent 7 answers 255, just as a root does.
    return p < 0 || uint32_t(p) >= bone ? 255u : uint32_t(p);
}

void ANProcWriteBone(ANAnimBuffer& dest, uint32_t bone, const CMTransforms& t) {
    if (bone >= dest.uiBoneCount) return;
    dest.Transforms()[bone] = t;
    dest.Marks()[bone] |= 1;
    // The first write sets both ends of the range, since the old ends mean nothing in a buffer
    // without data; later writes widen it. Writing bone 7 and then bone 3 leaves first 3 and last
    // 7. The data flag is raised last so that this test can still tell the first write.
    if (!dest.HasData()) {
        dest.uiFirstWritten = bone;
        dest.uiLastWritten = bone;
    } else {
        dest.uiFirstWritten = std::min(dest.uiFirstWritten, bone);
        dest.uiLastWritten = std::max(dest.uiLastWritten, bone);
    }
    dest.uiFlags |= ANAnimBuffer::kFlag_HasData;
}

CMTransforms ANProcStartTransform(const ANAnimationHandler& handler, const ANAnimBuffer* dest, const ANAnimBuffer* source,
                                  uint32_t bone) {
    // A transform already written to the destination comes first, so a second step on the same
    // bone builds on the first one instead of starting over from the source. The bind pose and
    // then the identity serve bones that neither buffer has written.
    if (dest && dest->IsWritten(bone)) return dest->Transforms()[bone];
    if (source && source->IsWritten(bone)) return source->Transforms()[bone];
    const RZHierarchy* h = handler.pSkeleton;
    if (h && h->GetBindTransforms() && bone < h->GetBoneCount()) return h->GetBindTransforms()[bone];
    return CMTransforms{BUVector3(0, 0, 0), BUQuaternion(0, 0, 0, 1), BUVector3(1, 1, 1)};
}

// ---- ANProcTargetInfo ----

ANProcTargetInfo::ANProcTargetInfo(ANAnimationHandler&, uint32_t bone, const ANAnimBuffer* source, uint32_t pointerBone)
    : uiBone(bone), uiPointerBone(pointerBone), pSource(source) {}

bool ANProcTargetInfo::ValidateTarget(ANAnimationHandler& handler, const ProceduralTarget& t) {
    // Without an object there is no position to take, so Position mode is refused. Matrix mode
    // passes here, but ComputeTargetWorld can resolve it only when its caller also supplies a
    // matrix.
    if (t.hObject == ProceduralTarget::kNoObject) return t.uiMode != ProceduralTarget::kMode_Position && t.uiMode <= 3;
    if (t.uiMode > 3) return false;
    if (IsOwnObject(t.hObject)) {
        // Bone 255 stands for the object as a whole. Offset mode is accepted only in that form,
        // both here and for other objects below.
        return t.uiBone == 255 || (t.uiMode != ProceduralTarget::kMode_Offset && ANValidation::ValidateBone(handler, t.uiBone));
    }
    GOGameObj* o = ResolveTargetObj(t.hObject);
    if (!o) return false;
    if (t.uiBone == 255) return true;
    if (o->GetType() != kGOType_3dObj || t.uiMode == ProceduralTarget::kMode_Offset) return false;
    ANAnimationHandler* h = static_cast<GO3dObj*>(o)->GetAnimHandler();
    return h && ANValidation::ValidateBone(*h, t.uiBone);
}

bool ANProcTargetInfo::ComputeTargetWorld(ANAnimationHandler& handler, const ProceduralTarget& t, float, BUVector3& out,
                                          const BUMatrix* matrix) {
    BUMatrix m;
    if (t.hObject == ProceduralTarget::kNoObject) {
        // With no object the offset itself is the point, and the mode chooses its frame: the
        // world, the owner, or the caller's matrix.
        switch (t.uiMode) {
            case ProceduralTarget::kMode_World: out = t.vOffset; return true;
            case ProceduralTarget::kMode_Offset:
                ANProcOwnerWorld(handler, m);
                m.TransformPoint(out, t.vOffset);
                return true;
            case ProceduralTarget::kMode_Matrix:
                if (!matrix) return false;
                matrix->TransformPoint(out, t.vOffset);
                return true;
            default: return false;
        }
    }
    if (IsOwnObject(t.hObject)) {
        if (t.uiBone == 255) ANProcOwnerWorld(handler, m);
        else if (t.uiBone < handler.GetBoneCount()) ANUtils::ComputeWorldMatrix(handler, nullptr, t.uiBone, &m);
        else return false;
    } else {
        GOGameObj* o = ResolveTargetObj(t.hObject);
        if (!o) return false;
        if (t.uiBone == 255) m = o->GetWorldMatrix();
        else ObjBoneWorld(*o, t.uiBone, m);
    }
    // World mode adds the offset along the world axes, while Offset and Matrix modes carry it
    // through the object's rotation. For an unscaled object at (10, 0, 0) given a half turn about
    // y, the offset (1, 0, 0) yields (11, 0, 0) in World mode and (9, 0, 0) in the other two.
    switch (t.uiMode) {
        case ProceduralTarget::kMode_Position: out = m.GetPosition(); return true;
        case ProceduralTarget::kMode_World: out = m.GetPosition() + t.vOffset; return true;
        case ProceduralTarget::kMode_Offset:
        case ProceduralTarget::kMode_Matrix: m.TransformPoint(out, t.vOffset); return true;
        default: return false;
    }
}

bool ANProcTargetInfo::ComputeTargetWorld(ANAnimationHandler& handler, const ProceduralTarget& t, float dt) {
    // The point is computed into a local first, so a failure leaves the previous vTarget and
    // vTarget2 as they were.
    BUVector3 p;
    if (!ComputeTargetWorld(handler, t, dt, p, nullptr)) return false;
    vTarget = p;
    vTarget2 = p;
    return true;
}

void ANProcTargetInfo::AdjustTargetToReactionSpeed(ANAnimationHandler&, const ProceduralTarget& t, float dt,
                                                   ANProcTargetSaved& saved) {
    const BUVector3 d = vTarget - saved.vOrigin;
    const float len = d.Length();
    if (len < 1.0e-4f) {
        saved.vDir = ANProcUnit(vTarget);
        return;
    }
    const BUVector3 dir = d * (1.0f / len);
    if (t.fReactionSpeed <= 0.0f) {
        saved.vDir = dir;
        return;
    }
    // The limit is in radians, as it is compared with an acos result. A speed of 2 over a step of
    // 0.05 allows 0.1; within that the direction is taken as it is and vTarget stays untouched.
    const float maxAngle = t.fReactionSpeed * dt;
    const float angle = std::acos(std::clamp(dir.Dot(saved.vDir), -1.0f, 1.0f));
    if (angle <= maxAngle) {
        saved.vDir = dir;
        return;
    }
    const BUVector3 step = dir - saved.vDir;
    const float s = step.Length();
    // Moves along the chord between the two unit directions and normalises afterwards, which comes
    // close to turning by maxAngle. For directions 0.5 radians apart the chord is about 0.495, so
    // a limit of 0.1 covers about a fifth of it.
    BUVector3 n = s > 0.001f ? saved.vDir + step * (maxAngle / s) : saved.vDir;
    n = ANProcUnit(n);
    saved.vDir = n;
    // The limited target lies one unit from the origin: its direction is kept but the real
    // distance is lost, so code after this may use the point only for aiming.
    vTarget = saved.vOrigin + n;
    vTarget2 = vTarget;
}

const BUMatrix& ANProcTargetInfo::GetParentMatWS(ANAnimationHandler& handler) {
    // Computed once and then kept for the life of this object, so a change made later to a
    // parent's pose in the source buffer is not seen here. A bone without a parent hangs from the
    // owner's world matrix.
    if (!(uiFlags & kHave_ParentWorld)) {
        const uint32_t p = ANProcParent(handler, uiBone);
        if (p == 255) ANProcOwnerWorld(handler, mParentWorld);
        else ANUtils::ComputeWorldMatrix(handler, pSource, p, &mParentWorld);
        uiFlags |= kHave_ParentWorld;
    }
    return mParentWorld;
}

const BUMatrix& ANProcTargetInfo::GetBoneMatWS(ANAnimationHandler& handler) {
    if (!(uiFlags & kHave_BoneWorld)) {
        BUMatrix local;
        if (pSource) ANUtils::GetLocalMatrix(handler, *pSource, uiBone, &local);
        else ANUtils::ComputeModelObjSpaceMatrix(handler, uiBone, true, &local);
        // The local matrix goes on the left and the parent's world on the right; the rest matrix
        // below and the inverse in Rotate rely on the same order.
        local.Multiply(mBoneWorld, GetParentMatWS(handler));
        uiFlags |= kHave_BoneWorld;
    }
    return mBoneWorld;
}

// The bone's bind pose carried by its parent's current pose, which is where the bone would be
// without its own animation. The cone and twist limits are measured from this matrix, so the
// animated rotation of the bone does not shift them.
const BUMatrix& ANProcTargetInfo::GetBoneModelMatWS(ANAnimationHandler& handler) {
    if (!(uiFlags & kHave_BoneRest)) {
        const RZHierarchy* h = handler.pSkeleton;
        BUMatrix bind;
        if (h && uiBone < h->GetBoneCount()) bind = h->GetBones()[uiBone].mBindLocal;
        else bind.SetIdentity();
        bind.Multiply(mBoneRest, GetParentMatWS(handler));
        uiFlags |= kHave_BoneRest;
    }
    return mBoneRest;
}

const BUMatrix& ANProcTargetInfo::GetPointerMatWS(ANAnimationHandler& handler) {
    // Needs a real pointer bone; RotateToTarget tests for 255 before it calls this.
    if (!(uiFlags & kHave_PointerWorld)) {
        ANUtils::ComputeWorldMatrix(handler, pSource, uiPointerBone, &mPointerWorld);
        uiFlags |= kHave_PointerWorld;
    }
    return mPointerWorld;
}

// With a cone constraint this turns the bone's z axis to the target: the twist is clamped first,
// then the cone axis is set square to the aim and clamped in turn.
bool ANProcTargetInfo::RotateAt(ANAnimationHandler& handler, ANConstraint& c, CMTransforms& t) {
    return Rotate(handler, c, t, true);
}

// With a cone constraint this turns the cone axis itself to the target, so the cone limit applies
// and the twist limit does not.
bool ANProcTargetInfo::RotateChild(ANAnimationHandler& handler, ANConstraint& c, CMTransforms& t) {
    return Rotate(handler, c, t, false);
}

bool ANProcTargetInfo::Rotate(ANAnimationHandler& handler, ANConstraint& c, CMTransforms& t, bool atMode) {
    // A constraint without a cone sets no limits here, and both modes then turn the bone freely by
    // its x axis or its pointer bone.
    if (!(c.uiKind & ANConstraint::kKind_Cone)) return RotateToTarget(handler, t, 0);
    // A target on top of the bone gives no direction, so this leaves before anything is
    // normalised. Each false return in this method leaves t unchanged.
    if ((vTarget - GetBoneModelMatWS(handler).GetPosition()).Length() < 1.0e-4f) return false;
    ANConstraintUpdate u;
    c.ComputeRotation(handler, *this, u, atMode);
    for (const BUVector3& a : u.avAxes) {
        // A usable axis has a length near 1 and a collapsed cross product one near 0; the squared
        // length 0.25, a length of 0.5, separates them. Written as a negated comparison, the test
        // refuses NaN as well.
        if (!(a.LengthSq() > 0.25f)) return false;  // no plane to turn in (target along the cone axis)
    }
    BUMatrix world;
    world.SetIdentity();
    world.SetRow(0, u.avAxes[0]);
    world.SetRow(1, u.avAxes[1]);
    world.SetRow(2, u.avAxes[2]);
    world.SetRow(3, u.vPosition);
    BUMatrix inv, local;
    // World is local times parent, so multiplying the new world matrix by the parent's inverse
    // leaves the local one. Only its rotation goes into t; position and scale stay as they were.
    GetParentMatWS(handler).Invert(inv);
    world.Multiply(local, inv);
    BUQuaternion q;
    local.ToQuat(q);
    t.qRotation = q;
    return true;
}

bool ANProcTargetInfo::RotateToTarget(ANAnimationHandler& handler, CMTransforms& t, uint32_t axis) {
    // Both directions are brought into the bone's own frame, and the shortest arc between them is
    // applied on top of t's rotation. That rotation therefore has to match the pose this matrix
    // was built from, or the arc starts from the wrong place.
    const BUMatrix& M = GetBoneMatWS(handler);
    BUMatrix inv;
    M.Invert(inv);
    BUVector3 local;
    inv.TransformVector(local, vTarget - M.GetPosition());
    if (local.Length() < 1.0e-4f) return false;
    local = ANProcUnit(local);
    BUVector3 pointing;
    // The axis argument matters only without a pointer bone. With one, the line from the bone to
    // the pointer bone is what gets turned to the target.
    if (uiPointerBone == 255) {
        inv.TransformVector(pointing, M.GetRow(int(axis > 2 ? 0 : axis)));
    } else {
        inv.TransformVector(pointing, GetPointerMatWS(handler).GetPosition() - M.GetPosition());
    }
    // A pointer bone at the same place as the bone gives no line to turn.
    if (pointing.Length() < 1.0e-6f) return false;
    pointing = ANProcUnit(pointing);
    BUQuaternion arc;
    arc.ShortestArcQuat(pointing, local);
    t.qRotation = t.qRotation * arc;
    return true;
}

// ---- ANProcedural ----

ANProcedural::ANProcedural(uint8_t type) : ANAnimSlot(AnimationType_e(type)) {}

// This does not unlink the slot from the handler's post-physics list; Stop does, so a linked slot
// has to be stopped before it is deleted. The handler must also outlive a buffer the slot still
// holds.
ANProcedural::~ANProcedural() { ReleaseAll(); }

// The same kinds are listed in UpdateAnim, which returns 0 for others, so a new kind has to be
// added to both lists and needs its own case in Create to be played from a record.
bool ANProcedural::IsProceduralType(uint8_t t) {
    switch (t) {
        case kProcType_BoneTrack: case kProcType_IK: case kProcType_Banking: case kProcType_Inertia:
        case kProcType_AutoAdd: case kProcType_AutoAddInertia: case kProcType_MultiBoneTrack: case kProcType_User:
        case kProcType_TransitionBone: return true;
        default: return false;
    }
}

uint32_t ANProcedural::CurrentFrame() {
    // Any override from 0 up replaces the engine's counter, and -1 turns it off. Without an engine
    // manager the frame is 0 on each call, so stamps still match in the post-physics pass.
    if (msiFrameOverride >= 0) return uint32_t(msiFrameOverride);
    return gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : 0u;
}

float ANProcedural::GetAngle(const BUQuaternion& a, const BUQuaternion& b) {
    const float n = a.Dot(a);
    if (!(n > 0.0f)) return 0.0f;
    // Dividing by the squared length gives a true inverse even when a is not of unit length.
    const BUQuaternion inv(-a.x / n, -a.y / n, -a.z / n, a.w / n);
    const BUQuaternion r = inv * b;
    // The sign of w is kept, so b and -b, which are the same rotation, give angles that add up to
    // two pi: w 0.5 gives about 2.09 and w -0.5 about 4.19.
    return 2.0f * std::acos(std::clamp(r.w, -1.0f, 1.0f));
}

void ANProcedural::PlayProc(ANAnimationHandler&, const AnimCuePlayParams& record) {
    RZAnimProc* r = gpAnimationMgrPtr ? gpAnimationMgrPtr->GetAnimProcRes(muiKind) : nullptr;
    // The new resource is taken before the old one is released, so replaying with the same
    // resource does not drop its last reference in between.
    if (r) r->Get();
    if (pResource) pResource->Release();
    pResource = r;
    muiState = kState_Playing;
    muiFlags = record.uiFlags;
    mfSpeed = record.fSpeed;
    mfFactor = record.fFactor;
}

void ANProcedural::ReleaseAll() {
    // Both Stop and the destructor come through here; clearing the pointers makes the second pass
    // do nothing.
    if (pResource) pResource->Release();
    pResource = nullptr;
    if (mpOwnBuffer && mpOwnerHandler) Buffer::ReleaseBuffer(*mpOwnerHandler, mpOwnBuffer);
    mpOwnBuffer = nullptr;
}

void ANProcedural::Stop(ANAnimationHandler& handler) {
    if (muiFlags & kFlag_PostPhysic) {
        ANProcedural** link = &handler.pPostPhysic;
        while (*link && *link != this) link = &(*link)->mpNext;
        // The link is null when the slot was never listed, as when Create stops an inertia slot
        // whose start failed. Walking by the address of each link lets the head and a middle slot
        // be removed in the same way.
        if (*link) {
            *link = mpNext;
            mpNext = nullptr;
            // The handler leaves the registry with its last post-physics slot, the counterpart of
            // Create registering it with the first.
            if (!handler.pPostPhysic) RemovePostPhysicAnim(&handler);
        }
    }
    muiState = kState_Stopped;
    ReleaseAll();
}

ANAnimBuffer* ANProcedural::GetBufferProc(ANAnimationHandler& handler) {
    // Taken on first use and kept until ReleaseAll. The handler is remembered because giving the
    // buffer back needs it; a failed attempt leaves null and is tried again on the next call.
    if (!mpOwnBuffer) {
        mpOwnBuffer = Buffer::GetBufferFromMemory(handler, false);
        mpOwnerHandler = &handler;
    }
    return mpOwnBuffer;
}

int ANProcedural::UpdateAnim(ANAnimationHandler& handler, ANProcUpdate& u) {
    if (!u.pDest) return 0;
    ANJobsBlend::ResetUpdate(u.pDest);
    switch (muiKind) {
        case kProcType_BoneTrack: case kProcType_IK: case kProcType_User: case kProcType_Banking:
        case kProcType_MultiBoneTrack: case kProcType_Inertia: case kProcType_TransitionBone:
        case kProcType_AutoAdd: case kProcType_AutoAddInertia: return UpdateProc(handler, u);
        default: return 0;
    }
}

int ANProcedural::Update(ANAnimationHandler& handler, ANUpdateNode& node) {
    // The stamp and weight are stored for post-physics slots too. A slot the tree walk does not
    // reach keeps an old stamp, which is how UpdatePostPhysic knows to skip it in that frame.
    muiFrameStamp = CurrentFrame();
    mfWeight = node.fWeight;
    int r = 0;
    if (!(muiFlags & kFlag_PostPhysic)) {
        ANProcUpdate u;
        u.uiPass = ANProcUpdate::kPass_Tree;
        u.fDt = node.fDeltaT;
        u.fWeight = node.fWeight;
        u.pSource = node.pLeft ? node.pLeft : handler.GetActiveTree()->PeekBuffer();
        u.pDest = node.pDest;
        r = UpdateAnim(handler, u) ? 1 : 0;
    }
    // Keeps the top four bits and replaces the rest with done or pending: 0x12000000 with r 0
    // becomes 0x11000000. A post-physics slot leaves its node pending, since r stays 0.
    node.uiJobWord = (node.uiJobWord & ANUpdateNode::kJob_KeepMask) | (r ? 0x2000000u : 0x1000000u);
    return r;
}

int ANProcedural::UpdatePostPhysic(ANAnimationHandler& handler, float dt) {
    if (!(muiFlags & kFlag_PostPhysic) || muiFrameStamp != CurrentFrame()) return 0;
    // Weight 0 skips the work only when the slot blends by weight; without that flag the weight is
    // ignored and the result replaces the tree's pose.
    if ((muiFlags & kFlag_BlendByWeight) && mfWeight == 0.0f) return 0;
    ANAnimBuffer* tree = handler.GetActiveTree()->GetBuffer(handler);
    // The tree's buffer is the source, so the slot computes into a buffer of its own. The blend
    // below still needs the tree's pose unchanged as its other input.
    ANAnimBuffer* own = GetBufferProc(handler);
    if (!tree || !own) return 0;
    ANProcUpdate u;
    u.uiPass = ANProcUpdate::kPass_PostPhysic;
    u.fDt = dt;
    u.fWeight = mfWeight;
    u.pSource = tree;
    u.pDest = own;
    if (!UpdateAnim(handler, u)) return 0;
    uint32_t bits;
    std::memcpy(&bits, &mfWeight, 4);
    // Weights below 1 blend, and from 1 up the pose is replaced. Negative numbers already pass the
    // comparison with 1, so the sign bit test adds just a NaN whose sign bit is set.
    if ((muiFlags & kFlag_BlendByWeight) && (bits >= 0x80000000u || mfWeight < 1.0f)) {
        ANJobsBlend::Blend(*tree, *tree, *own, mfWeight);
    } else {
        ANJobsBlend::Replace(*tree, *own);
    }
    return 1;
}

// ---- post-physics registry ----

bool ANProcedural::AddPostPhysicAnim(ANAnimationHandler* handler) {
    // The hook is asked first, with true to add and false to remove. A handler it accepts does not
    // enter the array, so UpdatePostPhysicAnim does not run it.
    if (spfnObjectPostPhysic && spfnObjectPostPhysic(handler, true)) return true;
    for (ANAnimationHandler*& s : gapPostPhysic) {
        // Since the list has no gaps, reaching a null proves the handler is not further on. Adding
        // the same handler twice leaves one entry.
        if (s == handler) return true;
        if (!s) {
            s = handler;
            return true;
        }
    }
    VK_LOG("anim", "post-physics list full (%u objects): slot runs in no pass", kMaxPostPhysic);
    return false;
}

bool ANProcedural::RemovePostPhysicAnim(ANAnimationHandler* handler) {
    if (spfnObjectPostPhysic && spfnObjectPostPhysic(handler, false)) return true;
    for (uint32_t i = 0; i < kMaxPostPhysic && gapPostPhysic[i]; ++i) {
        if (gapPostPhysic[i] != handler) continue;
        // Later entries move down one place, which keeps both the order and the packing: removing
        // the second of three puts the third in its place. The last element is cleared separately
        // because the shift never writes to it.
        for (uint32_t j = i; j + 1 < kMaxPostPhysic; ++j) gapPostPhysic[j] = gapPostPhysic[j + 1];
        gapPostPhysic[kMaxPostPhysic - 1] = nullptr;
        return true;
    }
    return false;
}

uint32_t ANProcedural::GetPostPhysicAnimCount() {
    // Counts the array alone; handlers taken by the hook are not included.
    uint32_t n = 0;
    while (n < kMaxPostPhysic && gapPostPhysic[n]) ++n;
    return n;
}

void ANProcedural::UpdatePostPhysicAnim(float dt) {
    // A zero, negative or NaN step runs nothing. Otherwise handlers run in the order they were
    // registered.
    if (!(dt > 0.0f)) return;
    for (uint32_t i = 0; i < kMaxPostPhysic && gapPostPhysic[i]; ++i) gapPostPhysic[i]->PostPhysicUpdate(dt);
}

// ---- Create ----

namespace {
bool RecordsOk(AnimCueParams* records, uint32_t count, uint32_t tag, uint32_t size, uint32_t minCount, uint32_t maxCount,
               const char* what) {
    if (!records || count < minCount || count > maxCount) {
        VK_LOG("anim", "procedural %s: %u records (%u to %u allowed): refused", what, count, minCount, maxCount);
        return false;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(records);
    for (uint32_t i = 0; i < count; ++i) {
        // Records are larger than AnimCueParams and lie end to end, so the step is made in bytes:
        // at size 92, record 2 starts at byte 184. Each one must repeat the tag and size, so a
        // mixed array is refused as a whole.
        const AnimCueParams* r = reinterpret_cast<const AnimCueParams*>(p + size_t(i) * size);
        if (r->uiTag != tag || r->uiSize != size) {
            VK_LOG("anim", "procedural %s: record %u has tag %08X size %u (wants %08X size %u): refused", what, i,
                   r->uiTag, r->uiSize, tag, size);
            return false;
        }
    }
    return true;
}

bool BoneOk(ANAnimationHandler& handler, uint32_t bone, const char* what) {
    if (ANValidation::ValidateBone(handler, bone)) return true;
    VK_LOG("anim", "procedural %s: bone %u not in the skeleton: refused", what, bone);
    return false;
}

bool TargetOk(ANAnimationHandler& handler, const ProceduralTarget& t, const char* what) {
    if (ANProcTargetInfo::ValidateTarget(handler, t)) return true;
    VK_LOG("anim", "procedural %s: target (object %08X bone %u mode %u) invalid: refused", what, t.hObject, t.uiBone,
           unsigned(t.uiMode));
    return false;
}
}  // namespace

ANProcedural* ANProcedural::Create(ANAnimationHandler& handler, ANAnimCue&, AnimCueParams* records, uint32_t count) {
    if (!records) return nullptr;
    ANProcedural* slot = nullptr;
    bool post = false;
    // The first record's tag chooses the kind. The checks in each case come before the allocation,
    // so a refused record leaves nothing to free.
    switch (records->uiTag) {
        case kTag_ProcBoneTrack: {
            if (!RecordsOk(records, count, kTag_ProcBoneTrack, 92, 1, ANProceduralBoneTrack::kMaxBones, "bone track"))
                return nullptr;
            const AnimCueProcBoneTrack* r = static_cast<const AnimCueProcBoneTrack*>(records);
            for (uint32_t i = 0; i < count; ++i) {
                if (!TargetOk(handler, r[i].mTarget, "bone track") || !BoneOk(handler, r[i].uiBone, "bone track"))
                    return nullptr;
                // 255 means no pointer bone, so it skips the skeleton check.
                if (r[i].uiPointerBone != 255 && !BoneOk(handler, r[i].uiPointerBone, "bone track")) return nullptr;
            }
            ANProceduralBoneTrack* s = new (std::nothrow) ANProceduralBoneTrack();
            if (!s) return nullptr;
            s->PlayProc(handler, r, count);
            slot = s;
            // One slot serves all the records, and the first record's flag decides the pass for
            // the whole slot.
            post = (r[0].uiFlags & kFlag_PostPhysic) != 0;
            break;
        }
        case kTag_ProcMultiBoneTrack: {
            if (!RecordsOk(records, count, kTag_ProcMultiBoneTrack, 92, 1, 1, "multi-bone track")) return nullptr;
            const AnimCueProcBoneTrack* r = static_cast<const AnimCueProcBoneTrack*>(records);
            if (!TargetOk(handler, r->mTarget, "multi-bone track") || !BoneOk(handler, r->uiBone, "multi-bone track"))
                return nullptr;
            // For this kind the field holds the number of bones in the chain and not a bone index,
            // so it is checked as a range instead of through BoneOk.
            if (r->uiPointerBone < 1 || r->uiPointerBone > ANProceduralBoneTrack::kMaxBones) {
                VK_LOG("anim", "procedural multi-bone track: chain of %u bones (1 to 4): refused", r->uiPointerBone);
                return nullptr;
            }
            ANProceduralMultiBoneTrack* s = new (std::nothrow) ANProceduralMultiBoneTrack();
            if (!s) return nullptr;
            s->PlayProc(handler, r, count);
            slot = s;
            post = (r->uiFlags & kFlag_PostPhysic) != 0;
            break;
        }
        case kTag_ProcIK: {
            if (!RecordsOk(records, count, kTag_ProcIK, 88, 1, ANProceduralIK::kMaxChains, "IK")) return nullptr;
            const AnimCueProcIK* r = static_cast<const AnimCueProcIK*>(records);
            for (uint32_t i = 0; i < count; ++i) {
                if (!TargetOk(handler, r[i].mTarget, "IK") || !BoneOk(handler, r[i].uiEndBone, "IK")) return nullptr;
                // A chain needs the end bone, its parent and its grandparent. For bone 1 under
                // root 0, m is 0 and has no parent itself, so the record is refused.
                const uint32_t m = ANProcParent(handler, r[i].uiEndBone);
                if (m == 255 || ANProcParent(handler, m) == 255) {
                    VK_LOG("anim", "procedural IK: end bone %u has no two ancestors: refused", r[i].uiEndBone);
                    return nullptr;
                }
            }
            ANProceduralIK* s = new (std::nothrow) ANProceduralIK();
            if (!s) return nullptr;
            s->PlayProc(handler, r, count);
            slot = s;
            // IK runs after physics whatever the record's flags say, as banking and inertia do;
            // the bone tracks and user slots follow their flag.
            post = true;
            break;
        }
        case kTag_ProcBanking: {
            if (!RecordsOk(records, count, kTag_ProcBanking, 72, 1, 1, "banking")) return nullptr;
            const AnimCueProcBanking* r = static_cast<const AnimCueProcBanking*>(records);
            if (!BoneOk(handler, r->uiBone, "banking")) return nullptr;
            ANProceduralBanking* s = new (std::nothrow) ANProceduralBanking();
            if (!s) return nullptr;
            s->PlayProc(handler, *r);
            slot = s;
            post = true;
            break;
        }
        case kTag_ProcInertia: {
            // With a single record whose tag the switch has already matched, only the count and
            // size remain to be checked.
            if (count != 1 || records->uiSize != sizeof(AnimCueProcInertia)) {
                VK_LOG("anim", "procedural inertia: %u records of %u bytes (one of %u): refused", count, records->uiSize,
                       unsigned(sizeof(AnimCueProcInertia)));
                return nullptr;
            }
            ANProceduralInertia* s = new (std::nothrow) ANProceduralInertia();
            if (!s) return nullptr;
            // This start can fail after the slot exists, so the slot is stopped to release what it
            // took and then deleted. It is not yet in the handler's list.
            if (!s->PlayProc(handler, *static_cast<const AnimCueProcInertia*>(records))) {
                s->Stop(handler);
                delete s;
                return nullptr;
            }
            slot = s;
            post = true;
            break;
        }
        case kTag_ProcAutoAdd: {
            if (count != 1 || (records->uiSize != 136 && records->uiSize != 140)) {
                VK_LOG("anim", "procedural auto-additive: %u records of %u bytes (one of 136 or 140): refused", count,
                       records->uiSize);
                return nullptr;
            }
            const AnimCueProcAutoAdd* r = static_cast<const AnimCueProcAutoAdd*>(records);
            if (r->uiOriginBone != 255 && !BoneOk(handler, r->uiOriginBone, "auto-additive")) return nullptr;
            // A target without an object is accepted unchecked, even in Position mode, which
            // TargetOk would refuse.
            if (r->mTarget.hObject != ProceduralTarget::kNoObject && !TargetOk(handler, r->mTarget, "auto-additive"))
                return nullptr;
            ANProceduralAutoAdd* s = new (std::nothrow) ANProceduralAutoAdd();
            if (!s) return nullptr;
            s->PlayProc(handler, *r);
            slot = s;
            break;
        }
        case kTag_ProcAutoAddInertia: {
            if (count != 1 || records->uiSize != sizeof(AnimCueProcAutoAddInertia)) {
                VK_LOG("anim", "procedural auto-additive inertia: %u records of %u bytes (one of %u): refused", count,
                       records->uiSize, unsigned(sizeof(AnimCueProcAutoAddInertia)));
                return nullptr;
            }
            ANProceduralAutoAddInertia* s = new (std::nothrow) ANProceduralAutoAddInertia();
            if (!s) return nullptr;
            s->PlayInertia(handler, *static_cast<const AnimCueProcAutoAddInertia*>(records));
            slot = s;
            break;
        }
        case kTag_ProcUser: {
            if (count != 1 || (records->uiSize != 48 && records->uiSize != 56)) {
                VK_LOG("anim", "procedural user: %u records of %u bytes (one of 48 or 56): refused", count,
                       records->uiSize);
                return nullptr;
            }
            AnimCueProcUser r;
            // The shorter record has no uiUserId, so just the given bytes are copied into a full
            // local record and the id is set to 0. The copy ends with this case, so PlayProc must
            // not keep its address.
            std::memcpy(static_cast<void*>(&r), records, records->uiSize);
            if (records->uiSize == 48) r.uiUserId = 0;
            ANProceduralUser* s = new (std::nothrow) ANProceduralUser();
            if (!s) return nullptr;
            s->PlayProc(handler, r);
            slot = s;
            post = (r.uiFlags & kFlag_PostPhysic) != 0;
            break;
        }
        default:
            VK_LOG("anim", "procedural kind %08X is not built in this engine: play refused", records->uiTag);
            return nullptr;
    }
    if (post) {
        // Raised after PlayProc because the base version assigns muiFlags from the record and
        // would wipe a bit set earlier. Stop later relies on this bit to know that the slot is
        // linked.
        slot->muiFlags |= kFlag_PostPhysic;
        const bool wasEmpty = handler.pPostPhysic == nullptr;
        // New slots go in at the head, so the one started last comes first in the handler's list.
        slot->mpNext = handler.pPostPhysic;
        handler.pPostPhysic = slot;
        if (wasEmpty) AddPostPhysicAnim(&handler);
    }
    VK_LOG("anim", "procedural type %u plays (%u records%s)", unsigned(slot->muiKind), count,
           post ? ", after physics" : "");
    return slot;
}
