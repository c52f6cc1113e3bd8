// Facade table APIPhysic: joints, modules and the ragdoll joint switch.
#include "Engine/GameLogic/GLAPIPhysic.h"

#include <new>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/Modules/PSModule.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// Answers null both for a handle that finds no object and for an object without a body. The joint
// creators treat the two cases alike: they give up when the first object has no body, and anchor
// the joint without the second object when that one has none.
PSRigidBody* JtBodyOf(GameObjHandle h) {
    GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    return o ? o->GetPhysic() : nullptr;
}

// A joint frame: the rotation rows, the pivot as the position row, orthonormalised.
BUMatrix JtFrame(const GLAPIMatrix3& r, const BUVector3& pivot) {
    BUMatrix m;
    m.SetIdentity();
    for (int i = 0; i < 3; ++i) m.SetRow(i, BUVector3(r.m[i][0], r.m[i][1], r.m[i][2]));
    m.SetRow(3, pivot);
    m.Normalize();
    return m;
}

// Appends the joint to the world (and to its bodies' references when asked).
void* JtAdd(PSConstraint* c, bool addReferences) {
    // Takes ownership of `c`. Each failure path deletes it and answers null, so the creators can
    // pass the result of a nothrow `new` straight in; a null `c` is harmless to delete.
    if (!c || !gpPhysicMgrPtr) {
        delete c;
        return nullptr;
    }
    BUArray<PSConstraint*>& cs = gpPhysicMgrPtr->GetWorldConstraints();
    const uint32_t n = cs.GetCount();
    // The list grows first and the joint then takes the new last slot: with 4 joints the count
    // becomes 5 and `cs[4]` is written. If growing fails nothing has been registered yet, so
    // deleting the joint is the whole cleanup.
    if (!cs.SetCount(n + 1)) {
        delete c;
        return nullptr;
    }
    cs[n] = c;
    if (addReferences) {
        if (c->GetBodyA()) c->GetBodyA()->AddConstraintReference(c);
        if (c->GetBodyB()) c->GetBodyB()->AddConstraintReference(c);
    }
    // This pointer is the caller's opaque joint handle, passed back to the limit, draw and remove
    // entries.
    return c;
}

}  // namespace

// Works on the first match only and answers 0 for every failure, whether the object, its body or
// the module is absent or the body refuses it.
uint32_t GLAPIPhysic::ModuleCreate(GameObjHandle h, GetObjParams* p, PSModuleTypes_e type) {
    GOGameObj* o = GLAPINext(h, p, nullptr);
    PSRigidBodyGO* b = o ? o->GetPhysic() : nullptr;
    if (!b) return 0;
    PSModule* m = PSPhysicMgr::CreateModule(type);
    if (!m) return 0;
    // A refused module belongs to no body, so it is deleted here. Once accepted it is left to the
    // body, and the caller keeps only the handle.
    if (!b->AddModule(m)) {
        delete m;
        return 0;
    }
    return m->GetHandle();
}

void GLAPIPhysic::ModuleKill(uint32_t module) { PSModule::Kill(module); }

uint32_t GLAPIPhysic::ModuleSetContext(uint32_t module, uint32_t context) {
    PSModule* m = PSModule::FromHandle(module);
    if (!m) return 0;
    m->SetContext(context);
    return 1;
}

void GLAPIPhysic::ModuleSetParams(uint32_t module, const void* params) { PSModule::SetParams(module, params); }

void GLAPIPhysic::ModuleGetParams(uint32_t module, void* params) { PSModule::GetParams(module, params); }

uint32_t GLAPIPhysic::ModuleDoAction(uint32_t module, uint32_t action, void* data) {
    return PSModule::DoAction(module, action, data);
}

// Unlike ModuleCreate this walks all matches, and the same `data` pointer goes to each body in
// turn, so whatever one action writes there is seen by the next.
void GLAPIPhysic::ModuleDoActionOnAll(GameObjHandle h, GetObjParams* p, uint32_t action, void* data) {
    for (GOGameObj* o = GLAPINext(h, p, nullptr); o != nullptr; o = GLAPINext(h, p, o))
        if (PSRigidBodyGO* b = o->GetPhysic()) b->DoAction(action, data);
}

void GLAPIPhysic::ModuleSetPriority(uint32_t module, uint32_t priority) { PSModule::SetPriority(module, priority); }

void GLAPIPhysic::RagdollActivate(GameObjHandle, GetObjParams*, bool, float, uint32_t) {}

void* GLAPIPhysic::ConstraintCreateHinge(GameObjHandle a, const GLAPIMatrix3& frameA, const BUVector3& pivotA,
                                         GameObjHandle b, const GLAPIMatrix3* frameB, const BUVector3* pivotB,
                                         bool addReferences) {
    PSRigidBody* A = JtBodyOf(a);
    if (!A) return nullptr;
    PSRigidBody* B = JtBodyOf(b);
    const BUMatrix fa = JtFrame(frameA, pivotA);
    PSConstraint* c = nullptr;
    // The two-body hinge needs the second body, its rotation and its pivot together. If one of
    // them is absent the hinge is built from body A and its frame alone, even when `b` names an
    // object with a body.
    if (B && frameB && pivotB)
        c = new (std::nothrow) PSConstraintHinge(A, B, fa, JtFrame(*frameB, *pivotB), false);
    else
        c = new (std::nothrow) PSConstraintHinge(A, fa, false);
    return JtAdd(c, addReferences);
}

// Follows the hinge's rule with pivots only: without a second body or `pivotB`, the joint is built
// from A and `pivotA`.
void* GLAPIPhysic::ConstraintCreatePointToPoint(GameObjHandle a, const BUVector3& pivotA, GameObjHandle b,
                                                const BUVector3* pivotB, bool addReferences) {
    PSRigidBody* A = JtBodyOf(a);
    if (!A) return nullptr;
    PSRigidBody* B = JtBodyOf(b);
    PSConstraint* c = (B && pivotB) ? new (std::nothrow) PSConstraintPointToPoint(A, B, pivotA, *pivotB)
                                    : new (std::nothrow) PSConstraintPointToPoint(A, pivotA);
    return JtAdd(c, addReferences);
}

void* GLAPIPhysic::ConstraintCreateCone(GameObjHandle a, const GLAPIMatrix3& frameA, const BUVector3& pivotA,
                                        GameObjHandle b, const GLAPIMatrix3& frameB, const BUVector3& pivotB,
                                        bool addReferences) {
    PSRigidBody* A = JtBodyOf(a);
    if (!A) return nullptr;
    PSRigidBody* B = JtBodyOf(b);
    // Without a second object the cone holds against the world's static body.
    if (!B && gpPhysicMgrPtr) B = &gpPhysicMgrPtr->GetStaticEnvBody();
    // `frameB` and `pivotB` are used in either case, so a caller that names no second object must
    // still fill them in.
    PSConstraint* c =
        new (std::nothrow) PSConstraintCone(A, B, JtFrame(frameA, pivotA), JtFrame(frameB, pivotB));
    return JtAdd(c, addReferences);
}

// The pointer is only compared with the world's list until it is found there, so one that is not
// listed is ignored without being dereferenced.
void GLAPIPhysic::ConstraintRemove(void* constraint) {
    if (!constraint || !gpPhysicMgrPtr) return;
    auto* c = static_cast<PSConstraint*>(constraint);
    BUArray<PSConstraint*>& cs = gpPhysicMgrPtr->GetWorldConstraints();
    for (uint32_t i = 0; i < cs.GetCount(); ++i) {
        if (cs[i] != c) continue;
        // The last joint fills the gap, so removal does not keep the list's order: taking b out of
        // a, b, c, d leaves a, d, c. Indices into the list must not be kept across this call.
        cs[i] = cs[cs.GetCount() - 1];
        cs.SetCount(cs.GetCount() - 1);
        // Both bodies drop their references before the delete, otherwise they could keep a pointer
        // to a freed joint.
        if (c->GetBodyA()) c->GetBodyA()->RemoveConstraintReference(c);
        if (c->GetBodyB()) c->GetBodyB()->RemoveConstraintReference(c);
        delete c;
        return;
    }
}

void GLAPIPhysic::ConstraintHingeSetLimit(void* hinge, float low, float high) {
    auto* c = static_cast<PSConstraint*>(hinge);
    // The type check comes before the downcast, so another kind of joint is ignored. Reading the
    // type dereferences the pointer, which must therefore be a joint that has not been removed.
    if (c && c->GetType() == kPSConstraintType_Hinge) static_cast<PSConstraintHinge*>(c)->SetLimit(low, high);
}

void GLAPIPhysic::ConstraintConeSetLimit(void* cone, float span1, float span2, float twist) {
    auto* c = static_cast<PSConstraint*>(cone);
    if (c && c->GetType() == kPSConstraintType_Cone) static_cast<PSConstraintCone*>(c)->SetLimit(span1, span2, twist);
}

void GLAPIPhysic::ConstraintSetDrawInfo(void* constraint, bool draw, float size) {
    if (constraint) static_cast<PSConstraint*>(constraint)->SetDrawInfo(draw ? 1 : 0, size);
}

// Parts are numbered after the own body's `n` primitives: with n = 3, part 5 is group member 2.
// Only the first match is considered, and false means that no joint was switched.
bool GLAPIPhysic::RagdollSetConstraintActive(GameObjHandle h, GetObjParams* p, uint32_t partA, uint32_t partB,
                                             bool active) {
    GOGameObj* o = GLAPINext(h, p, nullptr);
    PSPrimGroup* group = o ? o->GetPrimGroup() : nullptr;
    if (!group || !gpPhysicMgrPtr) return false;
    const uint32_t n = o->GetPhysic() ? o->GetPhysic()->GetColModel().GetNbPrim() : 0u;
    // Tested before the unsigned subtraction below, which would wrap for a smaller part: 1 - 3
    // gives 4294967294.
    if (partA < n || partB < n) return false;
    PSRigidBodyPrim* pa = group->GetMember(partA - n);
    PSRigidBodyPrim* pb = group->GetMember(partB - n);
    if (!pa || !pb) return false;
    BUArray<PSConstraint*>& cs = gpPhysicMgrPtr->GetWorldConstraints();
    for (uint32_t i = 0; i < cs.GetCount(); ++i) {
        PSConstraint* c = cs[i];
        // The joint may hold the two bodies in either order, so the caller's order of parts does
        // not matter.
        const bool match = (c->GetBodyA() == pa && c->GetBodyB() == pb) || (c->GetBodyA() == pb && c->GetBodyB() == pa);
        if (!match) continue;
        c->SetEnabled(active ? 1 : 0);
        // The child is whichever part names the other as its parent. When neither does, only the
        // joint itself is switched and no flags change.
        PSRigidBodyPrim* child = pb->GetParent() == pa ? pb : (pa->GetParent() == pb ? pa : nullptr);
        if (child) {
            if (active)
                PSPrimGroup::RemoveFlagsPrimAndChildren(child, PSRigidBodyPrim::kPrimFlag_Independent);
            else
                PSPrimGroup::AddFlagsPrimAndChildren(child, PSRigidBodyPrim::kPrimFlag_Independent);
        }
        // Stops at the first joint between the pair; a further one joining the same two parts
        // keeps its state.
        return true;
    }
    return false;
}
