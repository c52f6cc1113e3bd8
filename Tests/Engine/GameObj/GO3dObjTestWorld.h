// The game object test world with resources loaded from our model writer's bodies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "GOTestWorld.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

class GO3dObjTestWorld : public GOTestWorld {
protected:
    // The motion trail manager objects keep their trails in, published for the test's life
    // (members go after TearDown, so the world's objects leave their slots first).
    struct TrailMgrScope {
        TrailMgrScope() : pSaved(gpMotionTrailMgrPtr) { gpMotionTrailMgrPtr = pMgr.get(); }
        ~TrailMgrScope() { gpMotionTrailMgrPtr = pSaved; }
        std::unique_ptr<GRMotionTrailMgrBC> pMgr = std::make_unique<GRMotionTrailMgrBC>();
        GRMotionTrailMgrBC* pSaved;
    };
    TrailMgrScope mTrailMgrScope;

    template <class T>
    T* Load(uint32_t lib, uint32_t type, const std::string& name, const std::vector<uint8_t>& body) {
        tools::PakResource entry;
        entry.name = name;
        entry.body = body;
        return Load<T>(lib, type, entry);
    }
    template <class T>
    T* Load(uint32_t lib, uint32_t type, const tools::PakResource& entry) {
        const std::string& name = entry.name;
        tools::PakWriter w;
        tools::WriteLibrary(w, lib, {entry});
        testsupport::ChunkBytes bytes(w.Data());
        EXPECT_TRUE(gpResourceMgrPtr->LoadChunkFor(bytes.Chunk(), bytes.Stream(), kScenePackage));
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        return static_cast<T*>(r);
    }
    // Gives the object a body of one box of half size 0.5 at its origin (mass from the box,
    // default parameters), placed with the object.
    static PSRigidBodyGO* WithBox(GOGameObj* o) {
        EXPECT_TRUE(PSRigidBodyGO::StaticInit());
        auto* b = new PSRigidBodyGO;
        o->SetPhysic(b);
        EXPECT_TRUE(b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f));
        static PSPhysicParams params;
        b->SetPhysicParams(&params);
        b->InitMassFromPrimitives();
        b->ResetTransform();
        return b;
    }
    RZHierarchy* Hierarchy(const std::string& name, const tools::ModelHierarchy& h) {
        return Load<RZHierarchy>(5, kRes_Hierarchy, name, tools::HierarchyBody(h));
    }
    RZGeometry* Geometry(const std::string& name, const tools::ModelGeometry& g) {
        return Load<RZGeometry>(7, kRes_Geometry, tools::GeometryEntry(name, g));
    }
};
