// physicsdemo --scene tunnel: a key-physics sphere of radius 0.25 fired at 100 units a second
// along +x at a wall 0.05 thick whose near face is at x = 10. Each frame moves it about 1.7, far
// more than the wall is thick: the anti-tunnelling test must stop it in front of the wall.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace physicsdemo {

namespace {

std::unique_ptr<PSCollisionMap> gTunnelWall;
// The ray tests need a ray-cast manager; a headless run has none of the engine's.
std::unique_ptr<PSRaycastMgrBC> gTunnelRaycast;

constexpr float kNear = 10.0f, kFar = 10.05f, kRadius = 0.25f;

void TunnelQuad(tools::ColMapData& d, BUVector3 a, BUVector3 b, BUVector3 c, BUVector3 e) {
    d.tris.push_back(tools::ColMapTri{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{a.x, a.y, a.z}, {c.x, c.y, c.z}, {e.x, e.y, e.z}}, 0, 0});
}

void TunnelBuild(std::vector<DemoBody>& bodies) {
    if (!gpRaycastMgrPtr) {
        gTunnelRaycast = std::make_unique<PSRaycastMgrBC>();
        gpRaycastMgrPtr = gTunnelRaycast.get();
    }
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    // The near face looks at the bullet (-x), the far face away from it.
    TunnelQuad(d, {kNear, -5, -5}, {kNear, -5, 5}, {kNear, 5, 5}, {kNear, 5, -5});
    TunnelQuad(d, {kFar, -5, -5}, {kFar, 5, -5}, {kFar, 5, 5}, {kFar, -5, 5});
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    gTunnelWall = std::make_unique<PSCollisionMap>(0x101u);
    if (!chunk.Read(s) || !gTunnelWall->Load(chunk, s)) {
        std::fprintf(stderr, "physicsdemo: the wall's collision map did not load\n");
        return;
    }
    gTunnelWall->SetRegistered(true);
    gpPhysicMgrPtr->Register(gTunnelWall.get());

    auto* b = new PSRigidBodyGO;
    b->SetDebugName("bullet");
    b->GetColModel().AddSphere(kRadius, BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    static PSPhysicParams params;
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0.0f, 0.0f, 0.0f));
    b->SetBodyTransform(m);
    b->SetKeyPrimitiveIndex(0);
    b->OverrideActivationState(kPSActivationState_Active);
    b->SetLinearVelocity(BUVector3(100.0f, 0.0f, 0.0f));
    gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
    bodies.push_back({"bullet", b, {230, 60, 40}});
}

void TunnelCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                 std::vector<CheckResult>& out) {
    (void)bodies;
    std::string why;
    float reached = 0.0f;
    for (size_t f = 0; f < frames.size(); ++f) {
        const BodySample& s = frames[f].bodies[0];
        if (s.pos.x > reached) reached = s.pos.x;
        if (why.empty() && s.pos.x + kRadius > kFar) {
            char b[96];
            std::snprintf(b, sizeof(b), "frame %zu at x = %.3f, past the wall", f, double(s.pos.x));
            why = b;
        }
    }
    out.push_back({"bullet never passes the wall (x + 0.25 <= 10.05 every frame)", why.empty(), why});
    char b[96];
    std::snprintf(b, sizeof(b), "furthest x = %.3f", double(reached));
    out.push_back({"bullet got near the wall", reached > 5.0f, b});
}

float TunnelFrameTime(uint32_t) { return 1.0f / 60.0f; }
bool TunnelNeverPaused(uint32_t) { return false; }
float TunnelScale(uint32_t) { return 1.0f; }

void TunnelDecor(std::vector<tools::FlatBatch>& out) {
    const float grey[3] = {150, 150, 160};
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0.5f * (kNear + kFar), 0.0f, 0.0f));
    tools::AddBox(out, m, BUVector3(0.5f * (kFar - kNear), 5.0f, 5.0f), grey);
}

}  // namespace

const Scenario kTunnelScenario = {
    "tunnel", "a sphere fired at 100 u/s at a 0.05-thick wall is stopped by the anti-tunnelling test", 60, TunnelFrameTime,
    TunnelNeverPaused, TunnelScale, TunnelBuild, TunnelCheck, nullptr, TunnelDecor, BUVector3(2.0f, 6.0f, -14.0f), BUVector3(8.0f, 0.0f, 0.0f)};

}  // namespace physicsdemo
