// A physics manager of its own for one test, published as the engine's, with helpers that make
// free bodies built in code.
#pragma once

#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace test {

class PhysicsTestWorld {
public:
    PhysicsTestWorld() {
        BUDbvtNodePool::StaticInit();
        mpMgr = new (guiPhysicMgrBuf) PSPhysicMgr;
        gpPhysicMgrPtr = mpMgr;
        mpMgr->Init();
    }
    ~PhysicsTestWorld() {
        for (PSRigidBodyGO* b : mBodies) delete b;
        mpMgr->~PSPhysicMgr();
        gpPhysicMgrPtr = nullptr;
    }
    PhysicsTestWorld(const PhysicsTestWorld&) = delete;
    PhysicsTestWorld& operator=(const PhysicsTestWorld&) = delete;

    PSPhysicMgr& Mgr() { return *mpMgr; }

    // A unit box of mass 1 at pos, awake, registered unless asked otherwise; owned by the world.
    PSRigidBodyGO* Box(const BUVector3& pos, const PSPhysicParams& params = PSPhysicParams(), bool reg = true) {
        auto* b = new PSRigidBodyGO;
        b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        b->SetPhysicParams(&params);
        b->InitMassFromPrimitives();
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, pos);
        b->SetBodyTransform(m);
        b->OverrideActivationState(kPSActivationState_Active);
        if (reg) mpMgr->Register(static_cast<PSCollidable*>(b), true);
        mBodies.push_back(b);
        return b;
    }
    // Deletes a body made by Box.
    void Delete(PSRigidBodyGO* b) {
        for (auto it = mBodies.begin(); it != mBodies.end(); ++it) {
            if (*it != b) continue;
            mBodies.erase(it);
            delete b;
            return;
        }
    }

private:
    PSPhysicMgr* mpMgr;
    std::vector<PSRigidBodyGO*> mBodies;
};

}  // namespace test
