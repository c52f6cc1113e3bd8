// Facade table APIGameObj: the entry bodies. Every entry resolves with any object type through
// ForFirst (getters) or ForEach (setters).
#include "Engine/GameLogic/GLAPIGameObj.h"

// These entry bodies turn a handle and its query block into live objects and apply one operation
// to them, so most are thin wrappers over GOGameObj, GO3dObj or GOTimer. The placement entries
// share helpers that build scaled axis rows from up and front vectors, then hand over a whole
// matrix or write the local one in place. An in-place write has to be followed by UpdateFrame,
// then by the update of the physics body. Copying and package changes also compare an object's
// pause mask with its package's paused mask. Getters return a fixed fallback when nothing matches.
#define VK_API_SERVICE GameObj
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>
#include <cmath>

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/ThreadId.h"

namespace {

// A null tree link becomes the invalid handle, so GetParent, GetChild and GetSibling answer the
// same for no relative as for no matching object.
GameObjHandle HandleOf(GOGameObj* o) { return o != nullptr ? o->GetHandle() : kInvalidGameObjHandle; }

// The bound test comes before the lookup because SetPackage passes a raw caller value. The result
// can be null, and callers here test it before reading the paused mask.
PKPackage* PackageAt(uint32_t index) {
    if (gpPackageMgrPtr == nullptr || index >= GOGameObjMgrBC::kMaxPackageIndex) return nullptr;
    return gpPackageMgrPtr->GetPackage(index);
}

// Owner of the logic instance now executing, or null when none is. Copy uses it to choose the
// package and the pause state of the new object.
GOGameObj* RunningObject() {
    GLLogicInstance* logic = GLLogicMgrBC::GetCurrentLogicInstance();
    return logic != nullptr ? logic->GetOwner() : nullptr;
}

// Up and front made orthonormal, keeping `keep` (the y axis for SetPos, the z axis for SetPosAt);
// `other` is made perpendicular to it. Degenerate input takes a perpendicular built from the
// kept vector's smallest component.
void OrthoNormal(BUVector3 keep, BUVector3 other, BUVector3& keptOut, BUVector3& otherOut) {
    // Both inputs are taken by value, which lets callers pass the same two variables as input and
    // output. The kept vector must have unit length before the next line, or the subtraction would
    // not remove exactly the parallel part. With keep (0,2,0) and other (0,3,4), keep becomes
    // (0,1,0), the dot product is 3, and the remainder (0,0,4) normalizes to (0,0,1).
    keep.Normalize();
    BUVector3 o = other - keep * keep.Dot(other);
    // The squared limit means a remainder shorter than 0.00001, left when the vectors are parallel
    // or the other is tiny. Normalizing that would give a meaningless direction.
    if (o.LengthSq() < 1e-10f) {
        const float ax = std::fabs(keep.x), ay = std::fabs(keep.y), az = std::fabs(keep.z);
        // The axis of the smallest component lies farthest from the kept vector. That component of
        // a unit vector is at most about 0.577, so the new remainder is at least about 0.816 long
        // and normalizes cleanly. For keep (0,1,0) the x axis is chosen, as ties go to the earlier
        // axis.
        const BUVector3 axis = (ax <= ay && ax <= az) ? BUVector3(1, 0, 0)
                               : (ay <= az)           ? BUVector3(0, 1, 0)
                                                      : BUVector3(0, 0, 1);
        o = axis - keep * keep.Dot(axis);
    }
    o.Normalize();
    keptOut = keep;
    otherOut = o;
}

// For the axis rows 0 to 2 only: the fourth element is cleared, while the translation row needs 1
// there.
void SetRow(BUMatrix& m, int row, const BUVector3& v, float scale) {
    m.m[row][0] = v.x * scale;
    m.m[row][1] = v.y * scale;
    m.m[row][2] = v.z * scale;
    m.m[row][3] = 0.0f;
}

BUVector3 Row(const BUMatrix& m, int row) { return BUVector3(m.m[row][0], m.m[row][1], m.m[row][2]); }

// After a turn or a scale: the body re-reads its rotation, and is marked changed when asked.
void ResetBodyRotation(GOGameObj& o, bool markChanged) {
    PSRigidBodyGO* body = o.GetPhysic();
    if (body == nullptr) return;
    body->ResetRotations(true);
    // SetYawPitchRoll and Scale ask for this flag; Rotate does not.
    if (markChanged) body->AddFlags(PSRigidBody::kPhys_TransformChanged);
}

// Worker of SetPos and SafeSetPos. It builds one matrix and gives it to each object's SetPos with
// two flags telling which parts, rotation and position, carry data. A null pos leaves the
// translation at zero and its flag false. A front vector without an up vector has no effect.
void InternalSetPos(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                    const BUVector3* pos, bool safe) {
    // An up vector needs a front vector.
    const bool rotation = up != nullptr;
    BUMatrix base{};
    if (pos != nullptr) {
        base.m[3][0] = pos->x;
        base.m[3][1] = pos->y;
        base.m[3][2] = pos->z;
    }
    base.m[3][3] = 1.0f;
    if (!rotation) {
        // Position only: the rows are not read.
        ForEach(h, p, [&](GOGameObj& o) {
            if (o.GetPhysic() != nullptr) o.AddPhysicFlags(PSRigidBody::kPhys_TransformChanged);
            o.SetPos(base, false, pos != nullptr, safe);
        });
        return;
    }
    BUVector3 y = *up;
    // Up alone is enough to turn the object: a missing front counts as +Z.
    BUVector3 z = front != nullptr ? *front : BUVector3(0, 0, 1);
    // The kept vector needs a direction before it is normalized. A zero front would get through
    // OrthoNormal, but with another result: for up (0,1,0) its fallback would pick (1,0,0), while
    // this default gives (0,0,1).
    if (y.LengthSq() <= 0.0f) y = BUVector3(0, 1, 0);
    if (z.LengthSq() <= 0.0f) z = BUVector3(0, 0, 1);
    OrthoNormal(y, z, y, z);
    // The order matters, since swapping the operands of a cross product reverses the axis. Up
    // (0,1,0) and front (0,0,1) give x as (1,0,0).
    const BUVector3 x = y ^ z;
    ForEach(h, p, [&](GOGameObj& o) {
        // The axes are shared by all matches but the scale belongs to each object, so every object
        // gets its own copy of the matrix. A scale of (2,1,1) turns the x row (1,0,0) into
        // (2,0,0).
        BUMatrix m = base;
        const BUVector3& s = o.GetScale();
        SetRow(m, 0, x, s.x);
        SetRow(m, 1, y, s.y);
        SetRow(m, 2, z, s.z);
        if (o.GetPhysic() != nullptr) o.AddPhysicFlags(PSRigidBody::kPhys_TransformChanged);
        o.SetPos(m, true, pos != nullptr, safe);
    });
}

// Worker of SetPosAt and SafeSetPosAt. It turns objects only when both vectors are given, and it
// holds front exact while bending up. For up (0,1,0) and front (0,3,4), z is (0,0.6,0.8) and y
// becomes (0,0.8,-0.6); InternalSetPos would keep y and give z as (0,0,1).
void InternalSetPosAt(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                      const BUVector3* pos, bool safe) {
    const bool rotation = up != nullptr && front != nullptr;
    BUVector3 x, y, z;
    if (rotation) {
        z = front->LengthSq() <= 0.0f ? BUVector3(0, 0, 1) : *front;
        y = up->LengthSq() <= 0.0f ? BUVector3(0, 1, 0) : *up;
        OrthoNormal(z, y, z, y);
        x = y ^ z;
    }
    ForEach(h, p, [&](GOGameObj& o) {
        // This is a reference to the object's own matrix, not a copy. Rows that are not written
        // keep their values, so a call with only a position preserves rotation and scale.
        BUMatrix& local = o.GetFrame().mLocalMatrix;
        if (rotation) {
            const BUVector3& s = o.GetScale();
            SetRow(local, 2, z, s.z);
            SetRow(local, 1, y, s.y);
            SetRow(local, 0, x, s.x);
        }
        if (pos != nullptr) {
            local.m[3][0] = pos->x;
            local.m[3][1] = pos->y;
            local.m[3][2] = pos->z;
            o.ResetDeactivableState();
        }
        // Keep this order: the frame is refreshed from the changed local matrix before the sound
        // position and the physics body are updated.
        o.UpdateFrame();
        if (pos != nullptr) o.UpdateSoundPos();
        o.ResetPhysicPlacement(rotation, pos != nullptr, safe);
    });
}

// Pauses by package for a package that exists and has paused bits in common with the mask.
void ApplyPackagePause(GOGameObj& o) {
    if (PKPackage* package = PackageAt(o.GetPackageIndex())) {
        // This clears the flag as well as setting it. Pause mask 0x6 against paused mask 0x4
        // shares 0x4 and pauses; against 0x1 it shares nothing and resumes.
        o.SetPackagePaused((o.GetPauseMask() & package->GetPausedMask()) != 0);
    }
}

// Activation requests are taken at once on the main thread (or from a loading package's own
// logic); any other thread queues them for the main thread's request pass.
bool OnMainThread() { return guiMainThreadID == 0 || platform::CurrentThreadId() == guiMainThreadID; }

}  // namespace

// Copies the first match only. Flag bit 0x1 also copies the children, level by level through
// recursion, and bit 0x4 is passed on to the manager. The data pointer reaches only the top
// object, as children are copied with null.
GameObjHandle GLAPIGameObj::Copy(GameObjHandle h, GetObjParams* p, void* data, uint32_t flags) {
    GOGameObj* source = GLAPINext(h, p, nullptr);
    if (source == nullptr || gpGameObjMgrPtr == nullptr) return kInvalidGameObjHandle;
    // The copy joins the source's package unless the running object's package is a child of it, in
    // which case the copy goes to that child package. With no running object, the source's package
    // stands.
    uint32_t package = source->GetPackageIndex();
    GOGameObj* running = RunningObject();
    if (running != nullptr && gpPackageMgrPtr != nullptr &&
        (running->GetPackageIndex() == package || gpPackageMgrPtr->IsChildOf(running->GetPackageIndex(), package))) {
        package = running->GetPackageIndex();
    }
    GOGameObj* copy = gpGameObjMgrPtr->Copy(source, data, package, true, (flags & 0x4) != 0);
    if (copy == nullptr) return kInvalidGameObjHandle;
    if (running != nullptr) {
        PKPackage* runningPackage = PackageAt(running->GetPackageIndex());
        // The package tested is the running object's, even when the copy went to the source's
        // package. One shared bit is enough to start the copy paused.
        if (runningPackage != nullptr && (runningPackage->GetPausedMask() & copy->GetPauseMask()) != 0) {
            copy->SetPackagePaused(true);
        }
    }
    if ((flags & 0x1) != 0) {
        for (GOGameObj* child = source->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            // The same flags are passed down, so the whole subtree follows. Its parent link is
            // made below by the caller, once the recursive call has returned.
            const GameObjHandle ch = Copy(child->GetHandle(), nullptr, nullptr, flags);
            // Copy returns a handle, so the object has to be found again. The two reserved handles
            // are answered here instead of being looked up.
            GOGameObj* childCopy = ch == kGameObjHandle_Self ? RunningObject()
                                   : ch == kGameObjHandle_Held ? nullptr
                                                               : GOGameObjMgrBC::GetObj(ch, nullptr, nullptr, kGOType_Any);
            if (childCopy == nullptr) continue;
            // A child that hangs on a bone of a 3D source goes to the same bone number of the
            // copy. The cast of the copy further down relies on it having the source's type.
            const unsigned bone = source->GetType() == kGOType_3dObj
                                      ? static_cast<GO3dObj*>(source)->GetChildBone(child)
                                      : unsigned(GOGameObj::kNoBone);
            if (bone != GOGameObj::kNoBone) {
                static_cast<GO3dObj*>(copy)->AddChild(childCopy, bone);
            } else {
                copy->AddChild(childCopy);
            }
            // Done after attaching: the child copy takes over the local matrix of the original
            // child, both rotation and position, so it keeps the same offset from its new parent.
            childCopy->SetPos(static_cast<const BUMatrix&>(child->GetLocalMatrix()), true, true, false);
            childCopy->UpdateFrame();
        }
    }
    return copy->GetHandle();
}

GameObjHandle GLAPIGameObj::GetGameObj(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, kInvalidGameObjHandle, [](GOGameObj& o) { return o.GetHandle(); });
}

GameObjHandle GLAPIGameObj::GetObjByName(const char* name) {
    // Objects keep no names: every name reads as the empty text.
    if (name == nullptr || name[0] != 0) return kInvalidGameObjHandle;
    GetObjParams query;
    return GetGameObj(kGameObjHandle_NextAfter, &query);
}

const char* GLAPIGameObj::GetObjName(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, static_cast<const char*>(nullptr), [](GOGameObj&) { return ""; });
}

void GLAPIGameObj::SetObjName(GameObjHandle h, GetObjParams* p, const char*) {
    ForEach(h, p, [](GOGameObj&) {});
}

void GLAPIGameObj::Kill(GameObjHandle h, GetObjParams* p) {
    ForEach(h, p, [](GOGameObj& o) { o.Kill(); });
}

void GLAPIGameObj::KillWithChildren(GameObjHandle h, GetObjParams* p) {
    ForEach(h, p, [](GOGameObj& o) { o.KillWithChildren(); });
}

// True also for handle 0, the invalid handle and an object that can no longer be found, so false
// means an object exists and is not dying. The extra true argument to the lookup is used only in
// this entry.
bool GLAPIGameObj::IsKilled(GameObjHandle h, GetObjParams* p) {
    if (h == 0 || h == kInvalidGameObjHandle) return true;
    GOGameObj* o = GLAPINext(h, p, nullptr, true);
    return o == nullptr || o->IsDying();
}

GameObjHandle GLAPIGameObj::GetParent(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, kInvalidGameObjHandle, [](GOGameObj& o) { return HandleOf(o.GetParent()); });
}

void GLAPIGameObj::LeaveParent(GameObjHandle h, GetObjParams* p) {
    ForEach(h, p, [](GOGameObj& o) { o.LeaveParent(); });
}

// Returns 255 when there is no match, no parent, or a parent that is not a 3D object.
uint32_t GLAPIGameObj::GetParentBone(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 255u, [](GOGameObj& o) -> uint32_t {
        GOGameObj* parent = o.GetParent();
        if (parent == nullptr || parent->GetType() != kGOType_3dObj) return 255u;
        return static_cast<GO3dObj*>(parent)->GetChildBone(&o);
    });
}

GameObjHandle GLAPIGameObj::GetChild(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, kInvalidGameObjHandle, [](GOGameObj& o) { return HandleOf(o.GetFirstChild()); });
}

GameObjHandle GLAPIGameObj::GetSibling(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, kInvalidGameObjHandle, [](GOGameObj& o) { return HandleOf(o.GetNextSibling()); });
}

// The first match of the first query becomes the parent; every match of the second query is moved
// under it.
void GLAPIGameObj::AddChild(GameObjHandle h, GetObjParams* p, GameObjHandle child, GetObjParams* childParams) {
    GOGameObj* parent = GLAPINext(h, p, nullptr);
    if (parent == nullptr) return;
    // Starts the child enumeration with no held object, so one left in the block by earlier use
    // does not influence it.
    if (child == kGameObjHandle_NextAfter && childParams != nullptr) childParams->mpHeldObj = nullptr;
    ForEach(child, childParams, [&](GOGameObj& c) {
        // Skips only this child, not the rest of the loop. An object already under this parent
        // keeps its current link instead of being detached and added again.
        if (c.GetParent() == parent) return;
        // An object has a single parent link, so the old one is released before the new one is
        // made.
        c.LeaveParent();
        parent->AddChild(&c);
        c.UpdateSoundPos();
        // The flag passes from a 3D parent to the child's whole subtree. It travels one way: a
        // parent without it does not clear it from the child.
        if (parent->GetType() == kGOType_3dObj && c.GetType() == kGOType_3dObj &&
            (static_cast<GO3dObj*>(parent)->Get3dFlags() & 0x100000u) != 0) {
            static_cast<GO3dObj&>(c).Set3dObjFlagsRecursive(0x100000u);
        }
    });
}

void GLAPIGameObj::GetPos(GameObjHandle h, GetObjParams* p, BUVector3* x, BUVector3* y, BUVector3* z,
                          BUVector3* pos) {
    // With no match the outputs are the unit axes and the origin. GetLocalPos starts from a zero
    // matrix instead, so there a miss gives zero vectors.
    BUMatrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    ForFirst(h, p, 0, [&](GOGameObj& o) {
        m = o.GetWorldMatrix();
        return 0;
    });
    // The rows are handed out as stored, without normalizing, so an axis can carry the object's
    // scale in its length.
    if (x != nullptr) *x = Row(m, 0);
    if (y != nullptr) *y = Row(m, 1);
    if (z != nullptr) *z = Row(m, 2);
    if (pos != nullptr) *pos = Row(m, 3);
}

void GLAPIGameObj::GetLocalPos(GameObjHandle h, GetObjParams* p, BUVector3* x, BUVector3* y, BUVector3* z,
                               BUVector3* pos) {
    // All zeros, so a caller can tell a miss by axes of zero length.
    BUMatrix m{};
    ForFirst(h, p, 0, [&](GOGameObj& o) {
        m = o.GetLocalMatrix();
        return 0;
    });
    if (x != nullptr) *x = Row(m, 0);
    if (y != nullptr) *y = Row(m, 1);
    if (z != nullptr) *z = Row(m, 2);
    if (pos != nullptr) *pos = Row(m, 3);
}

void GLAPIGameObj::SetPos(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                          const BUVector3* pos) {
    InternalSetPos(h, p, up, front, pos, false);
}

void GLAPIGameObj::SafeSetPos(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                              const BUVector3* pos) {
    InternalSetPos(h, p, up, front, pos, true);
}

void GLAPIGameObj::SetPosAt(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                            const BUVector3* pos) {
    InternalSetPosAt(h, p, up, front, pos, false);
}

void GLAPIGameObj::SafeSetPosAt(GameObjHandle h, GetObjParams* p, const BUVector3* up, const BUVector3* front,
                                const BUVector3* pos) {
    InternalSetPosAt(h, p, up, front, pos, true);
}

void GLAPIGameObj::SetYawPitchRoll(GameObjHandle h, GetObjParams* p, float yaw, float pitch, float roll) {
    ForEach(h, p, [&](GOGameObj& o) {
        BUMatrix& local = o.GetFrame().mLocalMatrix;
        local.SetYawPitchRoll(yaw, pitch, roll);
        const BUVector3& s = o.GetScale();
        // The local matrix holds rotation and scale together, and the new rotation has replaced
        // both. Multiplying by the stored scale restores the size: at scale 2 the row (1,0,0)
        // becomes (2,0,0).
        SetRow(local, 0, Row(local, 0), s.x);
        SetRow(local, 1, Row(local, 1), s.y);
        SetRow(local, 2, Row(local, 2), s.z);
        o.UpdateFrame();
        ResetBodyRotation(o, true);
    });
}

void GLAPIGameObj::Rotate(GameObjHandle h, GetObjParams* p, const BUVector3& axis, float angle) {
    // A zero angle changes nothing, so the frame and body refresh is skipped as well.
    if (angle == 0.0f) return;
    ForEach(h, p, [&](GOGameObj& o) {
        // Table sine and cosine, 256 index units per turn; the rows keep their lengths.
        o.GetFrame().mLocalMatrix.Rotate(axis, angle);
        o.UpdateFrame();
        ResetBodyRotation(o, false);
    });
}

uint32_t GLAPIGameObj::GetGroupMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 0u, [](GOGameObj& o) { return o.GetIdentifierMask(); });
}

void GLAPIGameObj::AddGroupMask(GameObjHandle h, GetObjParams* p, uint32_t bits) {
    ForEach(h, p, [bits](GOGameObj& o) { o.SetIdentifierMask(o.GetIdentifierMask() | bits); });
}

// Clears just the given bits: mask 0x7 with bits 0x5 leaves 0x2. The group mask is separate from
// the group id, which SetGroupId replaces as a whole.
void GLAPIGameObj::RemoveGroupMask(GameObjHandle h, GetObjParams* p, uint32_t bits) {
    ForEach(h, p, [bits](GOGameObj& o) { o.SetIdentifierMask(o.GetIdentifierMask() & ~bits); });
}

uint32_t GLAPIGameObj::GetGroupId(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 0u, [](GOGameObj& o) { return o.GetIdentifier(); });
}

void GLAPIGameObj::SetGroupId(GameObjHandle h, GetObjParams* p, uint32_t id) {
    ForEach(h, p, [id](GOGameObj& o) { o.SetIdentifier(id); });
}

void GLAPIGameObj::SetTimeScale(GameObjHandle h, GetObjParams* p, float scale) {
    // NaN would pass the negative test below, because comparisons with it are false, and would
    // then be stored.
    if (!std::isfinite(scale)) return;
    ForEach(h, p, [scale](GOGameObj& o) {
        // Only emitters take a negative scale.
        if (scale < 0.0f && o.GetType() != kGOType_Emitter) return;
        o.SetTimeScale(scale);
    });
}

float GLAPIGameObj::GetTimeScale(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 1.0f, [](GOGameObj& o) { return o.GetTimeScale(); });
}

void GLAPIGameObj::SetScaleWithEngine(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach(h, p, [on](GOGameObj& o) {
        // The stored flag has the opposite sense: it is set when the object ignores the global
        // scale. SetScaleWithPackage works the same way with its own flag.
        if (on) o.RemoveFlags(kGOFlag_NoGlobalTimeScale);
        else o.AddFlags(kGOFlag_NoGlobalTimeScale);
    });
}

// False can mean either that the flag is set or that nothing matched.
bool GLAPIGameObj::GetScaleWithEngine(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return (o.GetFlags() & kGOFlag_NoGlobalTimeScale) == 0; });
}

void GLAPIGameObj::SetScaleWithPackage(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach(h, p, [on](GOGameObj& o) {
        if (on) o.RemoveFlags(kGOFlag_NoPackageTimeScale);
        else o.AddFlags(kGOFlag_NoPackageTimeScale);
    });
}

bool GLAPIGameObj::GetScaleWithPackage(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return (o.GetFlags() & kGOFlag_NoPackageTimeScale) == 0; });
}

void GLAPIGameObj::Activate(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    // Drops all request bits except these two before the word reaches the manager.
    const uint32_t word = flags & (kGORequest_Activate | kGORequest_PauseSounds);
    // Decided once, since every match of this call is handled on the same thread.
    const bool queue = !OnMainThread();
    ForEach(h, p, [&](GOGameObj& o) {
        if (gpGameObjMgrPtr == nullptr) return;
        if (queue) gpGameObjMgrPtr->PushObjActivateRequest(&o, word);
        else gpGameObjMgrPtr->RequestObjActivation(&o, word);
    });
}

// Reports the present state, so an activation queued from another thread does not show until the
// main thread has processed it.
bool GLAPIGameObj::IsActive(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return o.IsRunning(); });
}

void GLAPIGameObj::AutoDeactivationSetReferenceObject(GameObjHandle h, GetObjParams* p) {
    // Uses the first match only, because the manager is given a single reference object. The
    // returned 0 merely satisfies ForFirst.
    ForFirst(h, p, 0, [](GOGameObj& o) {
        if (gpGameObjMgrPtr != nullptr && gpGameObjMgrPtr->GetAutoDeactivationMgr() != nullptr) {
            gpGameObjMgrPtr->GetAutoDeactivationMgr()->SetReferenceGameObject(&o);
        }
        return 0;
    });
}

void GLAPIGameObj::AutoDeactivationRemoveReferenceObject() {
    if (gpGameObjMgrPtr != nullptr && gpGameObjMgrPtr->GetAutoDeactivationMgr() != nullptr) {
        gpGameObjMgrPtr->GetAutoDeactivationMgr()->RemoveReferenceGameObject();
    }
}

void GLAPIGameObj::AutoDeactivationAddDeactivableObjects(GameObjHandle h, GetObjParams* p,
                                                         const GODeactivableDistances& distances) {
    ForEach(h, p, [&](GOGameObj& o) { o.SetDeactivableDistances(distances); });
}

void GLAPIGameObj::AutoDeactivationRemoveDeactivableObjects(GameObjHandle h, GetObjParams* p) {
    // Nothing is taken off a list here: both limits are replaced by the largest finite float,
    // which is beyond any distance in a level.
    GODeactivableDistances never;
    never.fDeactivation = FLT_MAX;
    never.fPhysic = FLT_MAX;
    ForEach(h, p, [&](GOGameObj& o) { o.SetDeactivableDistances(never); });
}

// With no match the output is left untouched, so the caller should fill it beforehand.
void GLAPIGameObj::GetAutoDeactivationDistances(GameObjHandle h, GetObjParams* p, GODeactivableDistances& out) {
    // Loops like a setter: the last match's distances remain.
    ForEach(h, p, [&](GOGameObj& o) {
        out.fDeactivation = o.GetDeactivationDistance();
        out.fPhysic = o.GetPhysicDistance();
    });
}

void GLAPIGameObj::Scale(GameObjHandle h, GetObjParams* p, const BUVector3& scale) {
    ForEach(h, p, [&](GOGameObj& o) {
        BUMatrix& local = o.GetFrame().mLocalMatrix;
        const float s[3] = {scale.x, scale.y, scale.z};
        for (int r = 0; r < 3; ++r) {
            // The old length is removed first, which makes the scale absolute rather than
            // cumulative. A row (2,0,0) with scale.x of 3 becomes (1,0,0) and then (3,0,0), not
            // (6,0,0). A zero row has no direction to normalize and stays zero.
            BUVector3 axis = Row(local, r);
            if (axis.LengthSq() > 0.0f) axis.Normalize();
            SetRow(local, r, axis, s[r]);
        }
        // The scale is stored as well as written into the rows, because SetPos, SetPosAt and
        // SetYawPitchRoll read it back when they rebuild them.
        o.SetScale(scale);
        o.UpdateFrame();
        ResetBodyRotation(o, true);
    });
}

void GLAPIGameObj::SetPackage(GameObjHandle h, GetObjParams* p, uint32_t package) {
    ForEach(h, p, [package](GOGameObj& o) {
        o.SetPackageIndex(uint16_t(package));
        PKPackage* pk = PackageAt(package);
        // An object moved into a paused package is paused at once if the masks share a bit. This
        // entry only sets the flag and does not clear it.
        if (pk != nullptr && (pk->GetPausedMask() & o.GetPauseMask()) != 0) o.SetPackagePaused(true);
    });
}

uint32_t GLAPIGameObj::GetPackage(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 0u, [](GOGameObj& o) { return uint32_t(o.GetPackageIndex()); });
}

void GLAPIGameObj::Pause(GameObjHandle h, GetObjParams* p, bool paused) {
    ForEach(h, p, [paused](GOGameObj& o) {
        if (paused) o.AddFlags(kGOFlag_Paused);
        else o.RemoveFlags(kGOFlag_Paused);
    });
}

// Reads only the object's own flag set by Pause; a pause that comes from the package is not
// reported.
bool GLAPIGameObj::IsPaused(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return (o.GetFlags() & kGOFlag_Paused) != 0; });
}

void GLAPIGameObj::SetPackagePausable_Deprecated(GameObjHandle h, GetObjParams* p, bool pausable) {
    ForEach(h, p, [pausable](GOGameObj& o) {
        if (pausable) {
            // With every bit set, any paused bit of the package matches, so the test below needs
            // only a nonzero paused mask. A zero mask can match nothing, which is why the other
            // branch lifts the package pause directly.
            o.SetPauseMask(0xFFFFFFFFu);
            PKPackage* pk = PackageAt(o.GetPackageIndex());
            if (pk != nullptr && pk->GetPausedMask() != 0) o.SetPackagePaused(true);
        } else {
            o.SetPauseMask(0);
            o.SetPackagePaused(false);
        }
    });
}

uint32_t GLAPIGameObj::GetPackagePausableMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 0u, [](GOGameObj& o) { return o.GetPauseMask(); });
}

void GLAPIGameObj::SetPackagePausableMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach(h, p, [mask](GOGameObj& o) {
        // The mask must be stored first, as ApplyPackagePause reads it back from the object.
        o.SetPauseMask(mask);
        ApplyPackagePause(o);
    });
}

bool GLAPIGameObj::HasPhysic(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return o.GetPhysic() != nullptr; });
}

uint32_t GLAPIGameObj::TimerCreate(GameObjHandle h, GetObjParams* p, uint32_t id) {
    // The matches in order until one gives a timer.
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o)) {
        // Either step can fail, the creation or the handle allocation, and the search then moves
        // on to the next match. Handle 0 means that no timer was made.
        if (GOTimer* timer = o->CreateTimer(id)) {
            const uint32_t handle = timer->AllocateHandle();
            if (handle != 0) return handle;
        }
    }
    return 0;
}

// From here on a timer is addressed by its handle alone, without the object that owns it.
void GLAPIGameObj::TimerKill(uint32_t timer) { GOTimer::Kill(timer); }
void GLAPIGameObj::TimerReset(uint32_t timer) { GOTimer::Reset(timer); }
float GLAPIGameObj::TimerGetTime(uint32_t timer) { return GOTimer::GetElapsedTime(timer); }
void GLAPIGameObj::TimerSetInterval(uint32_t timer, float interval) { GOTimer::SetInterval(timer, interval); }
void GLAPIGameObj::TimerStart(uint32_t timer) { GOTimer::Start(timer); }
void GLAPIGameObj::TimerStop(uint32_t timer) { GOTimer::Stop(timer); }
void GLAPIGameObj::TimerUseScale(uint32_t timer, bool useScale) { GOTimer::UseScale(timer, useScale); }

uint32_t GLAPIGameObj::TimerSingleShot(GameObjHandle h, GetObjParams* p, uint32_t id, float interval, bool useScale) {
    const uint32_t timer = TimerCreate(h, p, id);
    if (timer == 0) return 0;
    // Interval and scaling are set before the running flag, so the timer does not begin with unset
    // values.
    GOTimer::SetInterval(timer, interval);
    GOTimer::UseScale(timer, useScale);
    // Running and single-shot are set in one step instead of through Start, and only if the handle
    // still resolves to a timer.
    if (GOTimer* t = GOTimer::FromHandle(timer)) t->AddFlags(GOTimer::kFlag_Running | GOTimer::kFlag_SingleShot);
    return timer;
}

// Returns 256 when nothing matches.
uint32_t GLAPIGameObj::GetType(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 256u, [](GOGameObj& o) { return uint32_t(o.GetType()); });
}

GameObjHandle GLAPIGameObj::FindGameObjFromCRC(uint32_t type, uint32_t crc) {
    if (crc == kGameObjHandle_Self) return kGameObjHandle_Self;
    // 0xFFFFFFFF is also what GetGameObjCRC returns for no match, so passing that result on ends
    // in the invalid handle instead of a search.
    if (crc == 0xFFFFFFFFu || gpGameObjMgrPtr == nullptr) return kInvalidGameObjHandle;
    return gpGameObjMgrPtr->FindGameObjFromCRC(GameObjectTypes_e(type), crc, false);
}

uint32_t GLAPIGameObj::GetGameObjCRC(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, 0xFFFFFFFFu, [](GOGameObj& o) { return o.GetNameCRC(); });
}

bool GLAPIGameObj::IsCopyAllowed() { return KNEngineMgr::IsObjCopyAllowed(nullptr, false); }

GameObjHandle GLAPIGameObj::GetSourceGameObj(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, kInvalidGameObjHandle, [](GOGameObj& o) { return o.GetCopiedFrom(); });
}

// Null means either no matching object or an object without a parameter block.
void* GLAPIGameObj::GetParamBlock(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, static_cast<void*>(nullptr), [](GOGameObj& o) -> void* {
        return o.GetParamBlock() != nullptr ? o.GetParamBlock()->GetData() : nullptr;
    });
}

void* GLAPIGameObj::GetParamBlock_Deprecated(GameObjHandle h, GetObjParams* p, uint32_t* firstWord) {
    GOGameObj* o = GLAPINext(h, p, nullptr);
    if (o == nullptr) return nullptr;
    void* data = o->GetParamBlock() != nullptr ? o->GetParamBlock()->GetData() : nullptr;
    if (firstWord != nullptr) {
        uint32_t word = 0;
        // Copying bytes avoids any demand on the alignment or type of the data. The block must
        // hold at least four bytes. A match without data reports 0, while no match at all returns
        // earlier and leaves firstWord unwritten.
        if (data != nullptr) std::memcpy(&word, data, sizeof(word));
        *firstWord = word;
    }
    return data;
}

void GLAPIGameObj::LoadUsedResourcesDiscardableData(GameObjHandle h, GetObjParams* p) {
    ForEach(h, p, [](GOGameObj& o) { o.LoadUsedResourcesDiscardableData(false, 0, true); });
}

void GLAPIGameObj::UnloadUsedResourcesDiscardableData(GameObjHandle h, GetObjParams* p) {
    ForEach(h, p, [](GOGameObj& o) { o.UnloadUsedResourcesDiscardableData(false); });
}

// False covers both data that is not loaded and a query without a match.
bool GLAPIGameObj::IsUsedResourcesDiscardableDataLoaded(GameObjHandle h, GetObjParams* p) {
    return ForFirst(h, p, false, [](GOGameObj& o) { return o.IsUsedResourcesDiscardableDataLoaded(); });
}
