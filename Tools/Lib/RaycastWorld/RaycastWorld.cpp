/*
 * Sets up a physics world in memory and fills it with collision maps and box bodies. The
 * constructor takes over the global managers if they exist and otherwise builds and publishes its
 * own. A map goes through the real loading path: its data is written as a chunk, read back through
 * a memory stream, loaded and registered. The world owns its maps and bodies and gives them up
 * before any manager it made.
 */
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

#include <new>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace tools {

RaycastWorld::RaycastWorld() {
    BUDbvtNodePool::StaticInit();
    PSRigidBodyGO::StaticInit();
    // Inside a running engine the engine's managers serve; otherwise the world makes its own.
    mbOwnPhysics = gpPhysicMgrPtr == nullptr;
    if (mbOwnPhysics) {
        // Built in a static buffer, so the destructor calls ~PSPhysicMgr directly; delete would be
        // wrong here.
        mpPhysics = new (guiPhysicMgrBuf) PSPhysicMgr;
        gpPhysicMgrPtr = mpPhysics;
        mpPhysics->Init();
    } else {
        mpPhysics = gpPhysicMgrPtr;
    }
    mbOwnRaycast = gpRaycastMgrPtr == nullptr;
    if (mbOwnRaycast) {
        mpRaycast = new (guiRaycastMgrBuf) PSRaycastMgrBC;
        gpRaycastMgrPtr = mpRaycast;
    } else {
        mpRaycast = gpRaycastMgrPtr;
    }
}

RaycastWorld::~RaycastWorld() {
    for (PSRigidBodyGO* b : mBodies) delete b;
    // Unregistered before they are freed, since a borrowed manager lives on and must not keep
    // pointers to them.
    for (auto& m : mMaps) mpPhysics->Unregister(m.get());
    mMaps.clear();
    if (mbOwnRaycast) {
        mpRaycast->~PSRaycastMgrBC();
        gpRaycastMgrPtr = nullptr;
    }
    if (mbOwnPhysics) {
        mpPhysics->~PSPhysicMgr();
        gpPhysicMgrPtr = nullptr;
    }
}

bool RaycastWorld::LoadFixture(const std::string& name, uint32_t environment) {
    ColMapData d;
    if (!MakeColMapFixture(name, d)) return false;
    return LoadMap(d, environment);
}

bool RaycastWorld::LoadMap(const ColMapData& d, uint32_t environment) {
    PakWriter w;
    WriteColMapChunk(w, d);
    mBytes.push_back(w.Data());
    std::vector<uint8_t>& bytes = mBytes.back();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return false;
    auto map = std::make_unique<PSCollisionMap>(environment);
    if (!map->Load(chunk, s)) return false;
    map->SetRegistered(true);
    mpPhysics->Register(map.get());
    mMaps.push_back(std::move(map));
    return true;
}

PSRigidBodyGO* RaycastWorld::Box(const BUVector3& pos, float h) {
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(h, h, h), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    // One static parameter set serves every box, so the address handed over stays valid for the
    // whole life of each body.
    static PSPhysicParams params;
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    b->SetBodyTransform(m);
    mpPhysics->Register(static_cast<PSCollidable*>(b), true);
    mBodies.push_back(b);
    return b;
}

void RaycastWorld::BoxesOnFloor(uint32_t n, float y, float extent) {
    const uint32_t perRow = 5;
    for (uint32_t i = 0; i < n; ++i) {
        // Five columns, filled row by row. With extent 10, box 7 is column 2 of row 1: x = -5 + 2
        // * 2 = -1, z = -3 + 1.8 = -1.2.
        const float x = -extent * 0.5f + float(i % perRow) * (extent / float(perRow));
        const float z = -extent * 0.3f + float(i / perRow) * 1.8f;
        // Raised by the default half size of Box, which puts the underside at y.
        Box(BUVector3(x, y + 0.5f, z));
    }
}

}  // namespace tools
