// physicsdemo's mesh soft body on an animated, skinned object: the demo walker (its skeleton,
// skinned mesh, clips and tree from the demo animation package, written in memory and installed
// in the headless engine) walks by its animation handler while a cape of 5 x 6 particles hangs
// from its back. The cape is a mesh soft body read from mesh soft-body data made here: its top
// row is pinned (mass 0) and skinned to the chest and, at the corners, to the upper arms, so the
// world step puts it on the skin each step; the rows below swing free on their links.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace physicsdemo {
namespace {

constexpr unsigned kMeshPackage = 12;
constexpr uint32_t kCapeColumns = 5, kCapeRows = 6;
constexpr uint32_t kChest = 3, kUpperArmL = 6, kUpperArmR = 8;
// The chest's bind height: the root stands at 0.95, the spine 0.15 above it, the chest 0.25 more.
constexpr float kChestBindY = 1.35f;

struct MeshWorld {
    std::vector<uint8_t> pak;
    bool installed = false;
    RZHierarchy* skeleton = nullptr;
    ANAnimationHandler* handler = nullptr;
    GO3dObj* walker = nullptr;
    BUMatrix place;
    float travelled = 0.0f;
    std::vector<uint8_t> capeData;  // the soft body reads it while it lives
    SoftBodyHandle cape = kSoftBodyHandle_Invalid;
    std::vector<SBMeshDynamicParticle> particles;
    bool ownMgr = false;
    bool ready = false;
    // Tracked over the frames for the checks.
    float skinError = 0.0f;     // the farthest a pinned particle was from the skin
    float chestError = 0.0f;    // the farthest the top row's middle was from its chest-bone place
    float pinnedTravel = 0.0f;  // the path of the first pinned particle
    float hemTravel = 0.0f;     // the path of the hem's middle particle
    float stretch = 0.0f;       // the most a link was stretched, as a fraction of its rest length
    float lowestHem = 1e9f, highestHem = -1e9f;
    BUVector3 lastPinned, lastHem;
    bool finite = true;
    uint32_t frames = 0;
};

MeshWorld gMesh;

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, v);
}

// The cape's particles in the bind pose, behind the walker's back (it walks along +z), and its
// mesh soft-body data: no first-section entries, words or static vertices; 30 dynamic particles
// of 40 bytes; structural links along rows and columns, shear links across each cell.
void MakeCape(std::vector<SBMeshDynamicParticle>& particles, std::vector<uint8_t>& data) {
    particles.clear();
    for (uint32_t r = 0; r < kCapeRows; ++r) {
        for (uint32_t c = 0; c < kCapeColumns; ++c) {
            SBMeshDynamicParticle p{};
            p.afPosition[0] = -0.26f + 0.13f * float(c);
            p.afPosition[1] = 1.5f - 0.14f * float(r);
            p.afPosition[2] = -0.17f;
            p.fWeight = r == 0 ? 0.0f : 0.05f;
            const bool corner = c == 0 || c == kCapeColumns - 1;
            p.aucBones[0] = uint8_t(kChest);
            p.aucWeights[0] = corner ? 128 : 255;
            if (corner) {
                // Bones' x runs to the walker's left: the cape's -x corner follows the right arm.
                p.aucBones[1] = uint8_t(c == 0 ? kUpperArmR : kUpperArmL);
                p.aucWeights[1] = 127;
            }
            particles.push_back(p);
        }
    }
    data.clear();
    PutU32(data, 0);  // words
    PutU32(data, 0);  // static vertices
    PutU32(data, uint32_t(particles.size()));
    for (const SBMeshDynamicParticle& p : particles) {
        for (int k = 0; k < 3; ++k) PutF32(data, p.afPosition[k]);
        PutF32(data, p.fWeight);
        PutU32(data, 0);
        for (int k = 0; k < 3; ++k) PutF32(data, 0.0f);
        data.insert(data.end(), p.aucBones, p.aucBones + 4);
        data.insert(data.end(), p.aucWeights, p.aucWeights + 4);
    }
    std::vector<std::pair<uint16_t, uint16_t>> links;
    for (uint32_t r = 0; r < kCapeRows; ++r) {
        for (uint32_t c = 0; c < kCapeColumns; ++c) {
            const uint16_t i = uint16_t(r * kCapeColumns + c);
            if (c + 1 < kCapeColumns) links.push_back({i, uint16_t(i + 1)});
            if (r + 1 < kCapeRows) links.push_back({i, uint16_t(i + kCapeColumns)});
            if (c + 1 < kCapeColumns && r + 1 < kCapeRows) {
                links.push_back({i, uint16_t(i + kCapeColumns + 1)});
                links.push_back({uint16_t(i + 1), uint16_t(i + kCapeColumns)});
            }
        }
    }
    PutU32(data, uint32_t(links.size()));
    for (const auto& l : links) {
        data.push_back(uint8_t(l.first));
        data.push_back(uint8_t(l.first >> 8));
        data.push_back(uint8_t(l.second));
        data.push_back(uint8_t(l.second >> 8));
    }
    PutU32(data, 0);  // second link section
    PutU32(data, 0);  // final word
}

template <class T>
T* FindResource(uint32_t type, const char* name) {
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, tools::PakCrc(name));
    if (r) r->Release();
    return static_cast<T*>(r);
}

bool Fail(const char* why) {
    std::fprintf(stderr, "physicsdemo: mesh: %s\n", why);
    return false;
}

// The walker: package installed, skeleton and mesh found, the tree built and the walk playing.
bool BuildWalker() {
    MeshWorld& m = gMesh;
    if (!gpPackageMgrPtr || !gpResourceMgrPtr) return Fail("the scene needs the engine's package and resource managers");
    tools::PakWriter w;
    tools::WriteAnimDemoPackage(w, kMeshPackage);
    m.pak = w.Data();
    m.installed = gpPackageMgrPtr->InstallPackageFromMemory(kMeshPackage, m.pak.data(), m.pak.size(),
                                                           PKPackageMgrBC::kInstall_Active) != nullptr;
    if (!m.installed) return Fail("the animation package did not install");
    m.skeleton = FindResource<RZHierarchy>(kRes_Hierarchy, "DemoWalkerSkeleton");
    RZGeometry* mesh = FindResource<RZGeometry>(kRes_Geometry, "DemoWalkerMesh");
    if (!m.skeleton || !mesh) return Fail("no walker skeleton or mesh in the package");
    RZHAnim* walk = FindResource<RZHAnim>(kRes_HAnim, "DemoWalk");
    if (!walk || (walk->GetKeyBytes() == 0 && !tools::LoadPackageData(*walk, m.pak))) return Fail("the walk clip did not load");
    RZAnimationCue* cueWalk = FindResource<RZAnimationCue>(kRes_AnimationCue, "CueWalk");
    RZAnimTree* tree = FindResource<RZAnimTree>(kRes_AnimTree, "DemoWalkerTree");
    if (!cueWalk || !tree) return Fail("no walk cue or walker tree in the package");
    // As the package's loader marks them once loaded, names resolved to the package's clips.
    for (RZResource* r : {static_cast<RZResource*>(m.skeleton), static_cast<RZResource*>(walk),
                          static_cast<RZResource*>(cueWalk), static_cast<RZResource*>(tree)})
        r->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    cueWalk->ResolveCRC(kMeshPackage);
    tree->ResolveCRC(kMeshPackage);
    m.handler = new ANAnimationHandler;
    ANAnimationHandler& h = *m.handler;
    h.SetSkeleton(m.skeleton);
    if (!h.InitializeFromTree(tree)) return Fail("the walker's tree was not built");
    m.walker = new GO3dObj(0xA1D002);
    m.walker->SetPackageIndex(kMeshPackage);
    // Running and in range: the world steps the spring systems it owns.
    m.walker->AddFlags(kGOFlag_Running);
    if (!m.walker->AllocateGeometryHierarchy(mesh, m.skeleton)) return Fail("the walker object was not built");
    m.place.SetIdentity();
    m.walker->SetPos(m.place, true, true, false);
    m.walker->SetAnimHandler(&h);
    m.walker->SetAnimated(true);
    h.pOwnerLocal = &m.place;
    h.pfnPosed = &ANAnimationMgr::ApplyPosedToObject;
    h.pPosedUser = m.walker;
    ANAnimCue* locomotion = h.FindCue(10);
    if (!locomotion) return Fail("the walker's tree has no locomotion cue");
    AnimCuePlayParams p;
    p.hCueRes = cueWalk->GetHandle();
    p.uiFlags = ANAnimCue::kPlay_Loop;
    if (locomotion->Play(h, *locomotion->pTree, &p, 1, true) == 0) return Fail("the walk did not play");
    h.SetAnimating();
    return true;
}

uint32_t gAnimFrame = 0;

// One animation frame of the walker: the object frame, the handler's update and the root motion.
void AnimateWalker(float dt) {
    MeshWorld& m = gMesh;
    GO3dObjFrameContext context;
    context.uiFrameCounter = ++gAnimFrame;
    context.uiRenderFrame = gAnimFrame;
    context.fLoadFactor = 1.0f;
    context.fRealFrameTime = dt;
    GO3dObjBeginFrame(context);
    m.walker->UpdateAnims(dt);
    // The walk's clip carries the hips forward over each loop and back at its start; its root
    // motion (the handler's move displacement) gives the distance walked. The object is placed so
    // that the hips stand where the root motion has brought them: the walker goes along +z
    // without stepping back at each loop.
    m.travelled += m.handler->vMoveDisplacement.z;
    const BUMatrix* bones = m.handler->GetBoneWorld();
    BUVector3 at = m.place.GetRow(3);
    at.z = m.travelled - (bones ? bones[1].GetRow(3).z : 0.0f);
    m.place.SetRow(3, at);
    m.walker->SetPos(m.place, true, true, false);
}

void MeshBuild(std::vector<DemoBody>&) {
    MeshWorld& m = gMesh;
    m = MeshWorld();
    gAnimFrame = 0;
    LoadFloorFixture("flat");
    if (!gpSoftBodyMgrPtr) {
        gpSoftBodyMgrPtr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
        m.ownMgr = true;
    }
    if (!BuildWalker()) return;
    AnimateWalker(1.0f / 60.0f);
    MakeCape(m.particles, m.capeData);
    SBMeshParams mp{0, 0, 0, m.capeData.data(), uint32_t(m.capeData.size())};
    m.cape = gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Mesh, &mp, 0);
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(m.cape);
    if (!sb) {
        Fail("the cape's mesh soft body was refused");
        return;
    }
    sb->SetOwnerObject(m.walker);
    // Every particle starts on the skin of the first pose.
    sb->SynchParticlePositionFromGO(false);
    m.lastPinned = sb->GetParticle(0)->vPosition;
    m.lastHem = sb->GetParticle((kCapeRows - 1) * kCapeColumns + kCapeColumns / 2)->vPosition;
    m.ready = true;
}

// Before each physics frame: the walker's animation moves the skin.
void MeshBeforeFrame(uint32_t, std::vector<DemoBody>&) {
    if (gMesh.ready) AnimateWalker(1.0f / 60.0f);
}

// After the step: CSV rows per particle (body cape#I) and the tracked values. The skin each
// pinned particle should sit on is computed here from the walker's bone matrices.
void MeshAfterFrame(uint32_t frame, uint32_t substeps, std::FILE* csv) {
    MeshWorld& m = gMesh;
    PSSoftBody* sb = m.ready ? SBSoftBodyMgr::Resolve(m.cape) : nullptr;
    if (!sb) return;
    ++m.frames;
    const uint32_t n = sb->GetParticleCount();
    std::vector<BUVector3> skin(n);
    m.walker->SkinDynamicParticles(skin.data(), n, m.particles.data(), m.walker->GetWorldMatrix(), false);
    for (uint32_t i = 0; i < n; ++i) {
        const SBSpringParticle& p = *sb->GetParticle(i);
        if (csv)
            std::fprintf(csv, "%u,%u,cape#%u,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%u,%u\n", frame, substeps, i, p.vPosition.x,
                         p.vPosition.y, p.vPosition.z, p.vVelocity.x, p.vVelocity.y, p.vVelocity.z,
                         unsigned(sb->GetActivationState()), 0u);
        if (!std::isfinite(p.vPosition.x) || !std::isfinite(p.vPosition.y) || !std::isfinite(p.vPosition.z))
            m.finite = false;
        // (A frame without a step leaves the particles where they were.)
        if (p.fInvMass == 0.0f && substeps > 0) m.skinError = std::fmax(m.skinError, (p.vPosition - skin[i]).Length());
    }
    for (uint32_t l = 0; l < sb->GetLinkCount(); ++l) {
        const auto& link = sb->GetLink(l);
        const BUVector3 a(m.particles[link.uiFirst].afPosition[0], m.particles[link.uiFirst].afPosition[1],
                          m.particles[link.uiFirst].afPosition[2]);
        const BUVector3 b(m.particles[link.uiSecond].afPosition[0], m.particles[link.uiSecond].afPosition[1],
                          m.particles[link.uiSecond].afPosition[2]);
        const float rest = (a - b).Length();
        const float now = (sb->GetParticle(link.uiFirst)->vPosition - sb->GetParticle(link.uiSecond)->vPosition).Length();
        if (frame >= 30) m.stretch = std::fmax(m.stretch, now / rest - 1.0f);
    }
    // Independently of the skinning routine: the top row's middle particle is skinned to the
    // chest alone, so it sits at its bind offset from the chest (the skeleton binds by
    // translations only) carried by the chest's pose and the walker's place.
    const BUMatrix* bones = m.handler->GetBoneWorld();
    if (bones && substeps > 0) {
        const uint32_t mid = kCapeColumns / 2;
        const BUVector3 rest(m.particles[mid].afPosition[0], m.particles[mid].afPosition[1], m.particles[mid].afPosition[2]);
        BUVector3 local, world;
        bones[kChest].TransformPoint(local, rest - BUVector3(0.0f, kChestBindY, 0.0f));
        m.walker->GetWorldMatrix().TransformPoint(world, local);
        m.chestError = std::fmax(m.chestError, (sb->GetParticle(mid)->vPosition - world).Length());
    }
    const BUVector3 pinned = sb->GetParticle(0)->vPosition;
    const BUVector3 hem = sb->GetParticle((kCapeRows - 1) * kCapeColumns + kCapeColumns / 2)->vPosition;
    m.pinnedTravel += (pinned - m.lastPinned).Length();
    m.hemTravel += (hem - m.lastHem).Length();
    m.lastPinned = pinned;
    m.lastHem = hem;
    const float below = pinned.y - hem.y;
    m.lowestHem = std::fmin(m.lowestHem, below);
    m.highestHem = std::fmax(m.highestHem, below);
}

void ReleaseMesh() {
    MeshWorld& m = gMesh;
    if (gpSoftBodyMgrPtr && m.cape != kSoftBodyHandle_Invalid) gpSoftBodyMgrPtr->DestroySpringSystem(m.cape);
    m.cape = kSoftBodyHandle_Invalid;
    if (m.walker) {
        m.walker->SetAnimHandler(nullptr);
        delete m.walker;
        m.walker = nullptr;
    }
    if (m.handler) {
        m.handler->Terminate();
        delete m.handler;
        m.handler = nullptr;
    }
    if (m.installed) gpPackageMgrPtr->RemoveInstalledPackage(kMeshPackage);
    m.installed = false;
    if (m.ownMgr) {
        gpSoftBodyMgrPtr->~SBSoftBodyMgr();
        gpSoftBodyMgrPtr = nullptr;
        m.ownMgr = false;
    }
    m.ready = false;
}

std::string MeshNum(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

void MeshCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    const MeshWorld& m = gMesh;
    out.push_back({"mesh-built", m.ready && m.frames > 0, "the walker or its cape was not made"});
    out.push_back({"pinned-particles-on-the-skin", m.ready && m.skinError < 1e-4f,
                   "a pinned particle was " + MeshNum(m.skinError) + " from the skin"});
    out.push_back({"pinned-particle-follows-the-chest-bone", m.ready && m.chestError < 1e-4f,
                   "the top row's middle was " + MeshNum(m.chestError) + " from its place on the chest bone"});
    out.push_back({"skin-moves", m.pinnedTravel > 1.0f, "a pinned particle travelled " + MeshNum(m.pinnedTravel)});
    out.push_back({"cape-follows", m.hemTravel > 1.0f && m.finite,
                   "the hem travelled " + MeshNum(m.hemTravel) + (m.finite ? "" : ", positions not finite")});
    out.push_back({"cape-hangs", m.lowestHem > 0.3f && m.highestHem < 0.85f && m.stretch < 0.25f,
                   "hem between " + MeshNum(m.lowestHem) + " and " + MeshNum(m.highestHem) +
                       " below the top row, links stretched up to " + MeshNum(m.stretch)});
    ReleaseMesh();
}

// The walker as one box per bone (as its mesh) and the cape as shaded triangles, both faces.
void MeshDecor(std::vector<tools::FlatBatch>& out) {
    AddFlatFloorDecor(out);
    const MeshWorld& m = gMesh;
    if (!m.ready) return;
    const float body[3] = {60, 100, 200}, cloth[3] = {200, 60, 50}, pin[3] = {240, 220, 80};
    const float kSegments[12][4] = {
        {0, 0, 0, 0.0f},       {0, 0.15f, 0, 0.13f}, {0, 0.25f, 0, 0.12f}, {0, 0.25f, 0, 0.14f},
        {0, 0.12f, 0, 0.05f},  {0, 0.22f, 0, 0.10f}, {0.55f, 0, 0, 0.05f}, {0.12f, 0, 0, 0.05f},
        {-0.55f, 0, 0, 0.05f}, {-0.12f, 0, 0, 0.05f}, {0, -0.85f, 0, 0.07f}, {0, -0.85f, 0, 0.07f}};
    const BUMatrix* bones = m.handler->GetBoneWorld();
    const BUMatrix& world = m.walker->GetWorldMatrix();
    for (uint32_t b = 0; bones && b < 12 && b < m.handler->GetBoneCount(); ++b) {
        const float* s = kSegments[b];
        if (s[3] <= 0.0f) continue;
        BUMatrix bw;
        bones[b].Multiply(bw, world);
        BUMatrix box = bw;
        BUVector3 mid;
        bw.TransformPoint(mid, BUVector3(s[0] * 0.5f, s[1] * 0.5f, s[2] * 0.5f));
        box.SetRow(3, mid);
        tools::AddBox(out, box,
                      BUVector3(std::fmax(std::fabs(s[0]) * 0.5f, s[3]), std::fmax(std::fabs(s[1]) * 0.5f, s[3]), s[3]),
                      body);
    }
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(m.cape);
    if (!sb) return;
    for (uint32_t r = 0; r + 1 < kCapeRows; ++r) {
        for (uint32_t c = 0; c + 1 < kCapeColumns; ++c) {
            const uint32_t i = r * kCapeColumns + c;
            const BUVector3 a = sb->GetParticle(i)->vPosition, b = sb->GetParticle(i + 1)->vPosition;
            const BUVector3 d = sb->GetParticle(i + kCapeColumns)->vPosition,
                            e = sb->GetParticle(i + kCapeColumns + 1)->vPosition;
            const BUVector3 t[4][3] = {{a, b, e}, {a, e, d}, {a, e, b}, {a, d, e}};
            for (const auto& tri : t) tools::AddShaded(out, tri, cloth);
        }
    }
    for (uint32_t c = 0; c < kCapeColumns; ++c) {
        BUMatrix dot;
        dot.SetIdentity();
        dot.SetRow(3, sb->GetParticle(c)->vPosition);
        tools::AddBox(out, dot, BUVector3(0.03f, 0.03f, 0.03f), pin);
    }
}

}  // namespace

const Scenario kMeshScenario = {
    "mesh",
    "a cape (mesh soft body) pinned to the skin of the walking demo walker: its top row stays on the skin",
    240,
    EverySixtieth,
    NeverPaused,
    FullSpeed,
    MeshBuild,
    MeshCheck,
    MeshBeforeFrame,
    MeshDecor,
    BUVector3(-4.6f, 1.9f, 1.2f),
    BUVector3(0.0f, 1.0f, 2.6f),
    MeshAfterFrame,
    true,
};

}  // namespace physicsdemo
