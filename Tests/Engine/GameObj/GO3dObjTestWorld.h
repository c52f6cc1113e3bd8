// The game object test world with resources loaded from our model writer's bodies.
#pragma once

#include <string>
#include <vector>

#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "GOTestWorld.h"
#include "Support/ChunkBytes.h"
#include "Tools/PakFixtures/PakFixtures.h"
#include "Tools/modelwriter/ModelWriter.h"

class GO3dObjTestWorld : public GOTestWorld {
protected:
    template <class T>
    T* Load(uint32_t lib, uint32_t type, const std::string& name, const std::vector<uint8_t>& body) {
        tools::PakResource entry;
        entry.name = name;
        entry.body = body;
        tools::PakWriter w;
        tools::WriteLibrary(w, lib, {entry});
        testsupport::ChunkBytes bytes(w.Data());
        EXPECT_TRUE(gpResourceMgrPtr->LoadChunkFor(bytes.Chunk(), bytes.Stream(), kScenePackage));
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        return static_cast<T*>(r);
    }
    RZHierarchy* Hierarchy(const std::string& name, const tools::ModelHierarchy& h) {
        return Load<RZHierarchy>(5, kRes_Hierarchy, name, tools::HierarchyBody(h));
    }
    RZGeometry* Geometry(const std::string& name, const tools::ModelGeometry& g) {
        return Load<RZGeometry>(7, kRes_Geometry, name, tools::GeometryBody(g));
    }
};
