// The decal manager, the opacity manager and the material animation objects in the logic
// sandbox: scripted ray answers and surface kinds, fake decal groups, fake 3D objects with
// opacity, shadow records and bone poses, fake environment material animations.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXMatAnim.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace decalopacity_tests {

using sandbox::LogicSandbox;
using sandbox::Value;
using Args = ParamDescBlocks::FXDecalInfoArgs;

// Stands for "nothing" in several roles: the texture lookup answers it for an unknown CRC, a
// material animation block holds it for a missing loop or out animation, and the swapper's entry
// carries it in the word after the crate's CRC.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Counts trace lines, not occurrences, by plain substring match, so a short key also counts longer
// relatives: "surface 2" would match a line with "surface 20". The count runs from the last
// ClearRecord, so a test that wants the lines of one step clears first.
size_t CountLines(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(text) != std::string::npos;
    return n;
}

// An object's name as the fx lines write it.
std::string NameOf(GameObjHandle h) { return fxlogic::NameOf(h).sz; }

// Null when the handle resolves to no object or the object has no logic instance yet. The cast is
// unchecked, so the caller has to name the class the object was spawned with.
template <class T>
T* LogicOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) return nullptr;
    return static_cast<T*>(g->GetLogicInstance()->GetLogicObj());
}

// A block as a logic object keeps it: its size word, then the builder's bytes.
std::vector<uint8_t> WithSize(const tools::ParamBlockBuilder& b) {
    std::vector<uint8_t> out(4, 0);
    // The size word counts only the builder's bytes, not itself. A field at builder offset n
    // therefore sits at n + 4 in the returned vector.
    const uint32_t size = uint32_t(b.Size());
    std::memcpy(out.data(), &size, 4);
    const std::vector<uint8_t> bytes = b.Bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// ---- Decals ----------------------------------------------------------------------------------

struct TextureSet {
    // The surface kind the set is meant for. Kind 0 marks a default set, used when no set matches
    // the surface.
    uint32_t kind;
    std::vector<uint32_t> textures;
};

// The defaults describe a request that does make a decal on surface kind 2, so each test changes
// only the field it is about. Times are in seconds and the rotation is in degrees.
struct DecalDesc {
    std::vector<TextureSet> sets = {{0, {0x100}}};
    float depth = 1.0f;
    float delay = 0.0f;
    float fade = 1.0f;
    bool removeOutOfView = false;
    float sizeMin = 0.5f, sizeMax = 0.5f;
    float rotation = 0.0f;
    float opacity = 1.0f;
};

// Delay, rotation and opacity are ranges in the block, but both ends get the same number here, so
// the result doesn't depend on a random pick. Only the size keeps separate ends, which lets a test
// spoil one of them.
std::vector<uint8_t> DecalBlock(const DecalDesc& d) {
    tools::ParamBlockBuilder b(Args::kSize);
    b.F32(Args::kOffDelayMin, d.delay);
    b.F32(Args::kOffDelayMax, d.delay);
    // Two different numbers, so that the check on the DecalGroupCreate arguments would notice if
    // the two were swapped.
    b.F32(Args::kOffGroupFirst, 10.0f);
    b.F32(Args::kOffGroupSecond, 20.0f);
    b.F32(Args::kOffSizeMin, d.sizeMin);
    b.F32(Args::kOffSizeMax, d.sizeMax);
    b.F32(Args::kOffDepth, d.depth);
    b.F32(Args::kOffRotationMin, d.rotation);
    b.F32(Args::kOffRotationMax, d.rotation);
    b.F32(Args::kOffFade, d.fade);
    b.U32(Args::kOffRemoveOutOfView, d.removeOutOfView ? 1 : 0);
    b.F32(Args::kOffOpacityMin, d.opacity);
    b.F32(Args::kOffOpacityMax, d.opacity);
    // List hands back offsets, not pointers, so the outer ones stay usable while the inner texture
    // lists make the block grow. In both lists an element's own fields begin 12 bytes in: the kind
    // at 12, the set's texture list at 16.
    const std::vector<size_t> sets = b.List(Args::kOffTextureSets, uint32_t(d.sets.size()), Args::kSetBytes);
    for (size_t i = 0; i < sets.size(); ++i) {
        b.U32(sets[i] + 12, d.sets[i].kind);
        const std::vector<size_t> tex = b.List(sets[i] + 16, uint32_t(d.sets[i].textures.size()), Args::kTextureBytes);
        for (size_t k = 0; k < tex.size(); ++k) b.U32(tex[k] + 12, d.sets[i].textures[k]);
    }
    return WithSize(b);
}

// A matrix whose front row looks along -z at a wall at z = -1 hit at `pos`.
BXMatrix4 Placement(const BXVector3& pos) {
    BXMatrix4 m = BXMatrix4::sIdentity;
    // Elements 8 to 10 are the front row and 12 to 14 the position. The up row, 4 to 6, keeps its
    // identity value here and is overwritten by the manager during a request.
    m.af[8] = 0.0f, m.af[9] = 0.0f, m.af[10] = -1.0f;
    m.af[12] = pos.x, m.af[13] = pos.y, m.af[14] = pos.z;
    return m;
}

// A sandbox with the decal manager, a hero and the object that holds the hero's camera. The
// scripted answers read hit and surface when they are called, so a test can change them between
// requests. The answers capture this, so the struct must stay where it was constructed.
struct DecalWorld {
    LogicSandbox sb;
    sandbox::Obj manager, hero, holder;
    bool hit = true;
    uint32_t surface = 2;
    uint32_t groups = 0;
    uint32_t instances = 0;
    BUVector3 rayOrigin, rayDelta;
    explicit DecalWorld(const std::string& dir) : sb(dir) {
        manager = sb.Spawn("FXDecalManager", {}, {.name = "0x2657BB02"});
        hero = sb.Spawn("SandboxEcho", {}, {.name = "Hero"});
        holder = sb.Spawn("SandboxEcho", {}, {.name = "Holder"});
        // Plays the physics ray. The input is kept for the geometry test, and the result goes
        // straight into the caller's output record, which a Call exposes only as const. On a miss
        // the output is left untouched and the answer is 0.
        sb.Answer("APIPhysic.RayIntersect", [this](const sandbox::Call& c) -> std::optional<Value> {
            const auto* in = static_cast<const PSRayIntersectionIn*>(c.values[0].p);
            auto* out = const_cast<PSRayIntersectionOut*>(static_cast<const PSRayIntersectionOut*>(c.values[1].p));
            rayOrigin = in->vOrigin;
            rayDelta = in->vDelta;
            if (!hit) return Value::Int(0);
            out->iMaterial = 7;
            out->hEnvironment = 1;
            return Value::Int(1);
        });
        // Ignores which material was hit: the surface field alone decides the kind the manager
        // sees, so the material number given by the ray answer has no effect on the choice of
        // texture set.
        sb.Answer("APIPhysic.ColMaterialGetParams", [this](const sandbox::Call& c) -> std::optional<Value> {
            auto* p = const_cast<PSColMaterialParams*>(static_cast<const PSColMaterialParams*>(c.values[2].p));
            p->uiSurfaceId = surface;
            return Value::Int(0);
        });
        // Textures are found by their CRC (the CRC is the handle).
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<Value> {
            // Only CRCs below 0x1000 resolve, and only when the first argument is 4. The test
            // textures 0x100 to 0x400 fit; a new one at 0x1000 or above would come back as kNone.
            return c.values[0].i == 4 && c.values[1].i < 0x1000 ? Value::Int(c.values[1].i) : Value::Int(kNone);
        });
        // Handles count up from 0 and are not reset by ClearRecord, so the newest instance handle
        // is always instances - 1, however often the record was cleared.
        sb.Answer("APIGraphics.DecalGroupCreate", [this](const sandbox::Call&) -> std::optional<Value> { return Value::Int(groups++); });
        sb.Answer("APIGraphics.DecalInstanceCreateWithUp",
                  [this](const sandbox::Call&) -> std::optional<Value> { return Value::Int(instances++); });
        // Pins the random source, so that runs are repeatable.
        sb.AnswerValue("APIUtil.Rand", Value::Int(0));
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor. The answers are in place before Start, so calls made
        // while starting already find them.
        EXPECT_TRUE(sb.Start());
        // Order matters: the hero has to be registered as number 0 before Hero(0) can be
        // dereferenced to give it the camera holder. The controlled universe is set to the same
        // index.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::Hero(0)->hCameraHolder = sb.Handle(holder);
        Look(BXVector3(0.0f, 0.0f, -1.0f));
    }
    // The camera holder at the origin looking along `front`.
    void Look(const BXVector3& front) {
        // Moves the holder at once but runs no frame, so a decal's visibility is judged from the
        // new direction in the next Step.
        const BUVector3 up(0.0f, 1.0f, 0.0f), at = front, pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(holder), nullptr, &up, &at, &pos);
    }
    // The message carries raw pointers copied as bytes. Block and matrix must therefore outlive
    // the Send, and the manager's changes to the matrix land directly in the caller's variable.
    // Returns the message's answer, which doesn't tell whether a decal was made.
    int32_t Request(const std::vector<uint8_t>& block, BXMatrix4* m) {
        FXDecalRequestData r{block.data(), m};
        std::vector<uint8_t> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        return sb.Send(manager, kMsg_RequestDecal, bytes);
    }
    // Leaves surface set to the kind for later requests too. The hit at (0, 1, -5) lies in front
    // of the camera's starting direction (0, 0, -1), so the decal begins in view. The matrix is
    // local, so its changes are lost; use the other overload to look at them.
    int32_t Request(const DecalDesc& d, uint32_t kind) {
        surface = kind;
        BXMatrix4 m = Placement(BXVector3(0.0f, 1.0f, -5.0f));
        return Request(DecalBlock(d), &m);
    }
    // Instances created since the last ClearRecord, including those that have been destroyed
    // since.
    size_t Made() const { return sb.Calls("APIGraphics.DecalInstanceCreateWithUp").size(); }
    FXDecalManager* Manager() { return LogicOf<FXDecalManager>(sb, manager); }
};

// A well-formed request is answered with 1 even when no decal comes of it, so each case checks the
// answer and the number of created instances separately. Only a missing payload, block or
// matrix-and-block record is expected to answer 0. The two cases that do make a decal show that
// the refusals come from the changed field.
TEST(FXDecalManagerSandbox, RequestsThatMakeNoDecal) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("decals");
        DecalWorld w(dir.Path());
        struct Case {
            const char* name;
            DecalDesc desc;
            uint32_t surface;
            bool hit;
            size_t made;
        };
        DecalDesc noDepth;
        noDepth.depth = 0.0f;
        DecalDesc shortAxis;
        // In these cases the axis length is the size of 0.5 + depth: 0.5 - 0.9 = -0.4, so 0.4
        // long. In the same way -1.0 gives 0.5 and 0.1 gives 0.6, which puts the three cases just
        // below, on and just above the limit.
        shortAxis.depth = -0.9f;  // the axis is 0.4 long
        DecalDesc halfAxis;
        halfAxis.depth = -1.0f;  // the axis is 0.5 long: not longer than 0.5
        DecalDesc justLonger;
        justLonger.depth = 0.1f;  // the axis is 0.6 long
        DecalDesc noTextures;
        noTextures.sets = {{0, {}}};
        DecalDesc onlyKind2;
        // With no kind-0 set in the list, a surface of kind 3 has nothing to fall back on.
        onlyKind2.sets = {{2, {0x200}}};
        DecalDesc nanSize;
        nanSize.sizeMax = NAN;
        const Case cases[] = {
            {"surface kind 13", DecalDesc(), 13, true, 0},
            {"a ray that hits nothing", DecalDesc(), 2, false, 0},
            {"surface kind 2 with the default set", DecalDesc(), 2, true, 1},
            {"depth 0", noDepth, 2, true, 0},
            {"an axis of 0.4", shortAxis, 2, true, 0},
            {"an axis of 0.5", halfAxis, 2, true, 0},
            {"an axis of 0.6", justLonger, 2, true, 1},
            {"a set without textures", noTextures, 2, true, 0},
            {"no set of the kind and no default set", onlyKind2, 3, true, 0},
            {"a size that is not a number", nanSize, 2, true, 0},
        };
        // All cases share one world, so the record is cleared at the start of each to make the
        // instance count belong to that case alone.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            w.sb.ClearRecord();
            w.hit = c.hit;
            EXPECT_EQ(w.Request(c.desc, c.surface), 1);
            EXPECT_EQ(w.Made(), c.made);
        }
        // The record was last cleared at the start of the final case, so this count covers that
        // case only. The case with the bad size has to stay last in the table.
        EXPECT_EQ(CountLines(w.sb, "decal refused"), 1u) << "the size that is not a number: one line";
        // A null payload and null pointers answer 0.
        EXPECT_EQ(w.sb.Send(w.manager, kMsg_RequestDecal), 0);
        BXMatrix4 m = Placement(BXVector3(0.0f, 1.0f, -5.0f));
        EXPECT_EQ(w.Request(std::vector<uint8_t>(), &m), 0) << "no block";
        FXDecalRequestData r{nullptr, &m};
        std::vector<uint8_t> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        EXPECT_EQ(w.sb.Send(w.manager, kMsg_RequestDecal, bytes), 0);
    });
}

// Two kind-0 sets with different textures tell the two fallbacks apart: a surface treated as kind
// 0 takes the first of them, an unmatched kind the last. The CRC passed to the texture lookup
// shows which set was chosen.
TEST(FXDecalManagerSandbox, SurfaceKindsPickTheirSetAndHighKindsTheLastDefaultSet) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("decals");
        DecalWorld w(dir.Path());
        DecalDesc d;
        d.sets = {{0, {0x100}}, {2, {0x200}}, {0, {0x300}}};
        struct Case {
            const char* name;
            uint32_t surface;
            int64_t texture;
            const char* line;
        };
        // The three cases use three different textures and no frame runs between them, so they
        // fill the three decal groups. A further case with a new texture would make no decal
        // unless the earlier ones were freed first.
        const Case cases[] = {{"kind 2: its set", 2, 0x200, "surface 2"},
                              {"kind 20 counts as kind 0: the first kind-0 set", 20, 0x100, "surface 0"},
                              {"kind 5: no set, the last default set", 5, 0x300, "surface 5"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            w.sb.ClearRecord();
            EXPECT_EQ(w.Request(d, c.surface), 1);
            const std::vector<sandbox::Call> found = w.sb.Calls("APIResource.FindResourceFromCRC");
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].values[1].i, c.texture);
            EXPECT_EQ(w.Made(), 1u);
            EXPECT_EQ(CountLines(w.sb, c.line), 1u);
        }
    });
}

// Each kind has its own texture, and a group holds one texture, so the requests for kinds 1 to 3
// occupy a group each. The test then goes through a refused fourth texture, the freeing of the
// groups, and the wrap-around of the slots inside one group.
TEST(FXDecalManagerSandbox, ThreeGroupsRingSlotsAndFreedGroups) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("decals");
        DecalWorld w(dir.Path());
        DecalDesc d;
        d.sets = {{1, {0x100}}, {2, {0x200}}, {3, {0x300}}, {4, {0x400}}};
        d.fade = 0.1f;
        for (uint32_t kind = 1; kind <= 3; ++kind) EXPECT_EQ(w.Request(d, kind), 1);
        EXPECT_EQ(w.Made(), 3u);
        EXPECT_EQ(w.sb.Calls("APIGraphics.DecalGroupCreate").size(), 3u);
        // A fourth texture while three groups are in use: nothing.
        EXPECT_EQ(w.Request(d, 4), 1);
        EXPECT_EQ(w.Made(), 3u);
        // The groups were made for ten decals with the block's two values and flag.
        const sandbox::Call create = w.sb.Calls("APIGraphics.DecalGroupCreate")[0];
        // The second argument is the capacity of the group, which is why the eleventh decal
        // further down has to reuse a slot.
        EXPECT_EQ(create.values[1].i, 10);
        EXPECT_FLOAT_EQ(float(create.values[2].f), 10.0f);
        EXPECT_FLOAT_EQ(float(create.values[3].f), 20.0f);
        // The fades run out: every group is freed, then the fourth texture gets one.
        for (int i = 0; i < 6; ++i) w.sb.Step();
        EXPECT_EQ(CountLines(w.sb, "decal group 0 freed"), 1u);
        EXPECT_EQ(w.sb.Calls("APIGraphics.DecalGroupDestroy").size(), 3u);
        EXPECT_EQ(w.Request(d, 4), 1);
        EXPECT_EQ(w.Made(), 4u);
        // The scripted lookup returns the CRC as the handle, so the group's texture can be
        // compared with 0x400 directly. The new texture went into the first freed group.
        EXPECT_EQ(w.Manager()->Group(0).hTexture, 0x400u);

        // Eleven decals of one texture: the eleventh takes the oldest slot.
        w.sb.Send(w.manager, kMsg_ClearDecals);
        // Cleared after the ClearDecals message, so that neither the decals above nor the clean-up
        // count below. Without that message group 0 would still hold texture 0x400.
        w.sb.ClearRecord();
        // Long enough that no decal can end, and the loop runs no frame either, so all eleven
        // requests compete for the ten slots.
        d.fade = 5.0f;
        for (int i = 0; i < 11; ++i) EXPECT_EQ(w.Request(d, 1), 1);
        EXPECT_EQ(w.Made(), 11u);
        const FXDecalManager::FXDecalGroup& g = w.Manager()->Group(0);
        // Slots 0 to 9 fill up and the next slot wraps to 0. The eleventh decal replaces the one
        // in slot 0, so the live count stays at 10 and the next slot becomes 1.
        EXPECT_EQ(g.uiLiveCount, 10u);
        EXPECT_EQ(g.uiNextSlot, 1u);
        EXPECT_EQ(g.aDecals[0].uiInstance, w.instances - 1);
        // Slot 0 is written twice, by the first and by the eleventh request.
        EXPECT_EQ(CountLines(w.sb, "decal 0 group 0 surface 1"), 2u);
    });
}

// Runs a timed decal through its whole life, then one that ends by leaving the view. A default
// Step is about 1/30 s, as the opacity test shows with half of a 1 s fade in 15 steps, so the
// delay takes about 3 frames and the fade about 15.
TEST(FXDecalManagerSandbox, DelayFadeAndRemovalOutOfView) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("decals");
        DecalWorld w(dir.Path());
        DecalDesc d;
        d.delay = 0.1f;
        d.fade = 0.5f;
        d.opacity = 0.8f;
        EXPECT_EQ(w.Request(d, 2), 1);
        // Drops the calls made by the request itself, so the opacity values looked at below come
        // from the frames.
        w.sb.ClearRecord();
        // Six frames are about 0.2 s: past the 0.1 s delay and about 0.1 s into the fade, so the
        // last opacity set must already be below the starting 0.8.
        for (int i = 0; i < 6; ++i) w.sb.Step();
        std::vector<sandbox::Call> set = w.sb.Calls("APIGraphics.DecalInstanceSetOpacity");
        ASSERT_FALSE(set.empty()) << "the delay ran out and the fade began";
        EXPECT_LT(set.back().values[2].f, 0.8);
        // Together with the six frames above this makes 26, about 0.87 s, more than the 0.6 s of
        // delay and fade. The only decal of the group is destroyed, and the group is freed with
        // it.
        for (int i = 0; i < 20; ++i) w.sb.Step();
        EXPECT_EQ(w.sb.Calls("APIGraphics.DecalInstanceDestroy").size(), 1u);
        EXPECT_EQ(CountLines(w.sb, "decal group 0 freed"), 1u);

        // Remove when out of view: full opacity while the camera sees it, gone in the first
        // frame it does not.
        DecalDesc r;
        r.removeOutOfView = true;
        r.opacity = 1.0f;
        EXPECT_EQ(w.Request(r, 2), 1);
        w.sb.ClearRecord();
        // Ten frames go by with no delay set, yet no opacity call is expected: with the flag on,
        // the fade does not run while the decal is in view.
        for (int i = 0; i < 10; ++i) w.sb.Step();
        EXPECT_TRUE(w.sb.Calls("APIGraphics.DecalInstanceSetOpacity").empty());
        EXPECT_TRUE(w.sb.Calls("APIGraphics.DecalInstanceDestroy").empty());
        // Turning the camera to +z puts the decal, near z = -5, behind it. One frame must be
        // enough to remove it, without a fade.
        w.Look(BXVector3(0.0f, 0.0f, 1.0f));
        w.sb.Step();
        EXPECT_EQ(w.sb.Calls("APIGraphics.DecalInstanceDestroy").size(), 1u);
    });
}

TEST(FXDecalManagerSandbox, TheCallersMatrixGetsTheUpRowAndThePositionMovedBack) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("decals");
        DecalWorld w(dir.Path());
        struct Case {
            const char* name;
            float rotation;
            BXVector3 up;
        };
        // Front (0, 0, -1): the axis d points along +z; d x (0, 1, 0) = (-1, 0, 0); d x that = (0, -1, 0).
        const Case cases[] = {{"no roll", 0.0f, BXVector3(0.0f, -1.0f, 0.0f)}, {"a roll of 90 degrees", 90.0f, BXVector3(1.0f, 0.0f, 0.0f)}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            DecalDesc d;
            d.rotation = c.rotation;
            w.surface = 2;
            // A fresh matrix for each case, because the request changes it; reusing it would start
            // the second case from z = -4.5.
            BXMatrix4 m = Placement(BXVector3(1.0f, 2.0f, -5.0f));
            EXPECT_EQ(w.Request(DecalBlock(d), &m), 1);
            EXPECT_NEAR(m.af[12], 1.0f, 1e-6f);
            EXPECT_NEAR(m.af[13], 2.0f, 1e-6f);
            EXPECT_NEAR(m.af[14], -4.5f, 1e-6f);
            EXPECT_NEAR(m.af[4], c.up.x, 1e-5f);
            EXPECT_NEAR(m.af[5], c.up.y, 1e-5f);
            EXPECT_NEAR(m.af[6], c.up.z, 1e-5f);
        }
        // The ray starts half a unit before the hit and runs two units back along the front.
        EXPECT_NEAR(w.rayOrigin.z, -5.5f, 1e-6f);
        // An origin of z = -5.5 and a delta of 2 let the ray end at z = -3.5, so it crosses the
        // hit at z = -5. The values are those of the last request, and both cases use the same
        // placement.
        EXPECT_NEAR(w.rayDelta.z, 2.0f, 1e-6f);
    });
}

// ---- Opacity ---------------------------------------------------------------------------------

struct OpacityWorld {
    LogicSandbox sb;
    sandbox::Obj manager, crate, barrel;
    // Plays the engine's state per object handle. Indexing it from a test for an object that has
    // no entry yet creates one with 0.
    std::map<int64_t, float> opacity;
    std::map<int64_t, float> shadow;
    float boneY = 0.3f;
    explicit OpacityWorld(const std::string& dir) : sb(dir) {
        manager = sb.Spawn("OpacityManager", {}, {.name = "0xA1C8493B"});
        crate = sb.Spawn("", {}, {.name = "CrateC", .type = OpacityManager::k3dObjType});
        barrel = sb.Spawn("", {}, {.name = "Barrel", .type = OpacityManager::k3dObjType});
        // Looks up with find, not with the index operator, so that a read can't create an entry of
        // 0 and turn an untouched object transparent. Such an object reads as 1.
        sb.Answer("API3dObj.GetObjectOpacity", [this](const sandbox::Call& c) -> std::optional<Value> {
            auto it = opacity.find(c.values[0].i);
            return Value::Float(it != opacity.end() ? it->second : 1.0f);
        });
        sb.Answer("API3dObj.SetObjectOpacity", [this](const sandbox::Call& c) -> std::optional<Value> {
            opacity[c.values[0].i] = float(c.values[2].f);
            return Value::Int(0);
        });
        // An object whose shadow was never set reports 0.8, a value other than 1, so that scaling
        // by the opacity and a later restore can be told apart from a fixed value.
        sb.Answer("API3dObj.Shadow3dObjParamsGet", [this](const sandbox::Call& c) -> std::optional<Value> {
            auto* s = const_cast<Shadow3dObjParams*>(static_cast<const Shadow3dObjParams*>(c.values[2].p));
            s->bCasts = 1;
            auto it = shadow.find(c.values[0].i);
            s->fValueE = it != shadow.end() ? it->second : 0.8f;
            return Value::Int(0);
        });
        sb.Answer("API3dObj.Shadow3dObjParamsSet", [this](const sandbox::Call& c) -> std::optional<Value> {
            shadow[c.values[0].i] = static_cast<const Shadow3dObjParams*>(c.values[2].p)->fValueE;
            return Value::Int(0);
        });
        // One local position for every bone and object; only its Y matters to the tests. The
        // position output is optional for the caller, hence the null check.
        sb.Answer("API3dObj.BoneGetLocalPos", [this](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values[6].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[6].p)) = BUVector3(0.0f, boneY, 0.0f);
            return Value::Int(0);
        });
        EXPECT_TRUE(sb.Start());
        // The manager's table is static, so it is emptied here to start each world without
        // entries.
        OpacityManager::Reset();
    }
    GameObjHandle H(sandbox::Obj o) { return sb.Handle(o); }
};

// Follows one object through an immediate change, a fade interrupted by another, and refused
// requests. The fourth argument, false here, turns on the shadow handling tested further down.
TEST(OpacityManagerSandbox, LinearFades) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("opacity");
        OpacityWorld w(dir.Path());
        const GameObjHandle crate = w.H(w.crate);
        // Time 0: at once, and the entry is gone in the same call.
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(crate, 0.25f, 0.0f, false, true));
        EXPECT_FLOAT_EQ(w.opacity[crate], 0.25f);
        EXPECT_EQ(OpacityManager::Find(crate), nullptr);
        EXPECT_EQ(CountLines(w.sb, "opacity " + NameOf(crate) + " done"), 1u);
        // A fade to 0 over 1 s, then a second request from where it got to.
        w.opacity[crate] = 1.0f;
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(crate, 0.0f, 1.0f, false, true));
        EXPECT_EQ(CountLines(w.sb, "opacity " + NameOf(crate) + " -> 0.000 (1.00 s)"), 1u);
        // 15 frames of about 1/30 s are half of the 1 s fade, so the opacity is near 0.5; the
        // tolerance allows for about one frame more or less.
        for (int i = 0; i < 15; ++i) w.sb.Step();
        EXPECT_NEAR(w.opacity[crate], 0.5f, 0.04f);
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(crate, 1.0f, 1.0f, false, true));
        ASSERT_NE(OpacityManager::Find(crate), nullptr);
        // The speed is the remaining distance over the time. Starting from about 0.5 towards 1 in
        // 1 s it is about 0.5 per second, which shows that the new fade starts from the current
        // value and not from 1.
        EXPECT_NEAR(OpacityManager::Find(crate)->fSpeed, 1.0f - w.opacity[crate], 1e-5f);
        EXPECT_EQ(OpacityManager::smObjects.uiCount, 1u) << "the entry is replaced";
        // 40 frames are about 1.33 s, more than the fade needs, so the end value must be exactly
        // the target with no overshoot.
        for (int i = 0; i < 40; ++i) w.sb.Step();
        EXPECT_NEAR(w.opacity[crate], 1.0f, 1e-6f);
        EXPECT_EQ(OpacityManager::Find(crate), nullptr);
        // One line from the immediate change and one from this fade. The fade that was replaced
        // halfway ends without a line of its own.
        EXPECT_EQ(CountLines(w.sb, "opacity " + NameOf(crate) + " done"), 2u);

        struct Bad {
            const char* name;
            GameObjHandle object;
            float target, time;
        };
        const Bad bad[] = {{"object -1", kInvalidGameObjHandle, 0.5f, 1.0f},
                           {"negative target", crate, -0.1f, 1.0f},
                           {"negative time", crate, 0.5f, -1.0f},
                           {"target not a number", crate, NAN, 1.0f},
                           {"time infinite", crate, 0.5f, INFINITY}};
        // No fade is active when the loop starts, so an empty lookup after each request shows that
        // a refused one leaves nothing behind in the table.
        for (const Bad& b : bad) {
            SCOPED_TRACE(b.name);
            EXPECT_FALSE(OpacityManager::ChangeObjectOpacity(b.object, b.target, b.time, false, true));
            EXPECT_EQ(OpacityManager::Find(crate), nullptr);
        }
    });
}

// Fills the table with handles that belong to no spawned object. No frame runs in this test, so no
// entry can finish or be dropped and the table stays full.
TEST(OpacityManagerSandbox, AFullTableRefusesTheFiftyFirst) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("opacity");
        OpacityWorld w(dir.Path());
        OpacityManager::RegisteredObj r{};
        r.fTarget = 0.0f;
        r.fTime = 5.0f;
        // The record is zeroed, so without this it would name bone 0.
        r.ucBone = OpacityManager::kNoBone;
        for (uint32_t i = 0; i < OpacityManager::kMaxObjects; ++i) {
            r.hObject = 0x7000 + i;
            EXPECT_TRUE(OpacityManager::RegisterObject(r));
        }
        EXPECT_EQ(OpacityManager::smObjects.uiCount, 50u);
        // The two refusals below come by different ways, a direct call and the message with the
        // raw record as payload. Clearing here makes the count of 2 cover just those.
        w.sb.ClearRecord();
        EXPECT_FALSE(OpacityManager::ChangeObjectOpacity(w.H(w.crate), 0.0f, 1.0f, false, true));
        r.hObject = 0x8000;
        std::vector<uint8_t> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        w.sb.Send(w.manager, kMsg_RegisterOpacity, bytes);
        EXPECT_EQ(OpacityManager::smObjects.uiCount, 50u);
        EXPECT_EQ(CountLines(w.sb, "refused"), 2u) << "one line per refused request";
        // An object already in the table is replaced, not added.
        r.hObject = 0x7003;
        r.fTarget = 0.5f;
        // 0x7003 is one of the 50 handles registered above, so the request succeeds on a full
        // table and the count stays the same.
        EXPECT_TRUE(OpacityManager::RegisterObject(r));
        EXPECT_EQ(OpacityManager::smObjects.uiCount, 50u);
    });
}

TEST(OpacityManagerSandbox, ShadowsAnimatedOpacityAndKilledObjects) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("opacity");
        OpacityWorld w(dir.Path());
        const GameObjHandle crate = w.H(w.crate);
        const GameObjHandle barrel = w.H(w.barrel);
        // The shadow follows the opacity and comes back on removal.
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(crate, 0.0f, 1.0f, true, true));
        for (int i = 0; i < 15; ++i) w.sb.Step();
        // The shadow value is the original 0.8 times the current opacity: halfway through the fade
        // about 0.8 * 0.5 = 0.4. Removing the object before the fade ends must bring back the full
        // 0.8.
        EXPECT_NEAR(w.shadow[crate], 0.8f * w.opacity[crate], 1e-5f);
        OpacityManager::RemoveObject(crate);
        EXPECT_EQ(OpacityManager::Find(crate), nullptr);
        EXPECT_FLOAT_EQ(w.shadow[crate], 0.8f);

        // Animated opacity follows the bone's local Y until its time runs out.
        EXPECT_FALSE(OpacityManager::ChangeObjectOpacity(barrel, uint8_t(255), 1.0f, false, true)) << "bone 255";
        w.boneY = 0.3f;
        // The uint8_t argument selects the overload that reads the opacity from a bone; a float in
        // that place is a target opacity. The time says how long the bone is followed.
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(barrel, uint8_t(3), 0.2f, false, true));
        EXPECT_FLOAT_EQ(w.opacity[barrel], 0.3f) << "applied at once";
        w.boneY = 0.6f;
        w.sb.Step();
        EXPECT_FLOAT_EQ(w.opacity[barrel], 0.6f);
        // With the step above this makes nine frames, about 0.3 s, more than the 0.2 s the bone is
        // followed.
        for (int i = 0; i < 8; ++i) w.sb.Step();
        EXPECT_EQ(OpacityManager::Find(barrel), nullptr);
        EXPECT_EQ(CountLines(w.sb, "opacity " + NameOf(barrel) + " done"), 1u);

        // A killed object's entry goes.
        EXPECT_TRUE(OpacityManager::ChangeObjectOpacity(crate, 0.0f, 5.0f, false, true));
        gpAPIGameObj->Kill(crate, nullptr);
        w.sb.Step();
        w.sb.Step();
        EXPECT_EQ(OpacityManager::smObjects.uiCount, 0u);
    });
}

// ---- Material animations ---------------------------------------------------------------------

struct MatAnimSetup {
    // Three different CRCs, so each phase can be told from the others. Setting one to kNone leaves
    // that phase out of the sequence.
    uint32_t in = 0x11, loop = 0x22, out = 0x33;
};

// Returned without a size word, since it goes to Spawn as the object's parameters; the decal block
// needs one because the message points straight at it.
std::vector<uint8_t> MatAnimBlock(const MatAnimSetup& s) {
    tools::ParamBlockBuilder b(EnvironmentMatAnim::kBlockSize);
    b.U32(EnvironmentMatAnim::kOffEnvironment, 0xE0);
    b.U32(EnvironmentMatAnim::kOffMaterial, 0xA0);
    b.U32(EnvironmentMatAnim::kOffIn, s.in);
    b.U32(EnvironmentMatAnim::kOffLoop, s.loop);
    b.U32(EnvironmentMatAnim::kOffOut, s.out);
    return b.Bytes();
}

// The words after "matanim Pulse " of the trace, in order.
std::vector<std::string> MatStates(LogicSandbox& sb) {
    // The key ends in a space, so what follows it in the line is just the state's name. The result
    // covers the whole run, because these tests never clear the record.
    const std::string key = "matanim " + NameOf(sb.Handle(sb.Find("Pulse"))) + " ";
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find(key);
        if (at != std::string::npos) out.push_back(l.substr(at + key.size()));
    }
    return out;
}

// No animation really plays here. The handle lookup echoes the CRC and each duration is 1 s, about
// 30 frames, so the object can time a loop cycle while the end of an animation is reported by the
// test through Ended.
struct MatAnimWorld {
    LogicSandbox sb;
    sandbox::Obj anim;
    MatAnimWorld(const std::string& dir, const MatAnimSetup& s) : sb(dir) {
        anim = sb.Spawn("EnvironmentMatAnim", MatAnimBlock(s), {.name = "Pulse"});
        sb.AnswerValue("APIEnvironment.FindEnvironmentFromCRC", Value::Int(5));
        sb.AnswerValue("APIEnvironment.FindMaterialIndexFromCRC", Value::Int(2));
        sb.Answer("APIEnvironment.FindMaterialAnimHandleFromCRC",
                  [](const sandbox::Call& c) -> std::optional<Value> { return Value::Int(c.values[2].i); });
        sb.AnswerValue("APIEnvironment.MaterialAnimGetDuration", Value::Float(1.0));
        EXPECT_TRUE(sb.Start());
        // Lets the object run a frame before a test sends its first message.
        sb.Step();
    }
    void Ended() { sb.Send(anim, EnvironmentMatAnim::kMsg_AnimEnded); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step();
    }
};

TEST(EnvironmentMatAnimSandbox, Sequences) {
    // Each case drives the object with messages and frames and compares the full list of states it
    // traced. Comparing the whole list also catches a state entered twice or one that should have
    // been skipped.
    struct Case {
        const char* name;
        MatAnimSetup setup;
        std::function<void(MatAnimWorld&)> run;
        std::vector<std::string> states;
    };
    MatAnimSetup noOut;
    noOut.out = kNone;
    MatAnimSetup noLoop;
    noLoop.loop = kNone;
    const Case cases[] = {
        {"a stop during Loop finishes the cycle, then Out", MatAnimSetup(),
         [](MatAnimWorld& w) {
             // The end of In starts Loop. The stop comes after 10 frames and 10 more follow, so
             // about 20 of the cycle's 30 frames have passed and Loop must still be running.
             // Another 15 take it past the end of the cycle, and only then does Out begin.
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Start);
             w.Steps(2);
             w.Ended();
             w.Steps(10);
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Stop);
             w.Steps(10);
             EXPECT_EQ(MatStates(w.sb).back(), "Loop") << "the cycle is still running";
             w.Steps(15);
             EXPECT_EQ(MatStates(w.sb).back(), "Out");
             EXPECT_EQ(w.sb.Calls("APIEnvironment.MaterialAnimStop").size(), 1u);
             w.Ended();
             w.Steps(2);
         },
         {"In", "Loop", "Out", "idle"}},
        {"no out animation: idle after Loop", noOut,
         [](MatAnimWorld& w) {
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Start);
             w.Steps(2);
             w.Ended();
             w.Steps(2);
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Stop);
             // With the 2 frames before the stop this is 37, more than the 30 of one cycle, so the
             // loop has ended without any message from the test.
             w.Steps(35);
         },
         {"In", "Loop", "idle"}},
        {"no out animation: idle after In with a stop requested", noOut,
         [](MatAnimWorld& w) {
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Start);
             w.Steps(2);
             // Sent while In is still playing: the stop is remembered, and the end of In then
             // leads to idle without passing through Loop.
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Stop);
             w.Ended();
             w.Steps(2);
         },
         {"In", "idle"}},
        {"no loop animation: Out after In", noLoop,
         [](MatAnimWorld& w) {
             // No stop is sent in this case. With no loop to wait in, the end of In goes directly
             // to Out, and the end of Out to idle.
             w.sb.Send(w.anim, EnvironmentMatAnim::kMsg_Start);
             w.Steps(2);
             w.Ended();
             w.Steps(2);
             w.Ended();
             w.Steps(2);
         },
         {"In", "Out", "idle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A process of its own for each case keeps static state from leaking into the next.
        // Capturing the case by reference works because the table outlives the call.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("matanim");
            MatAnimWorld w(dir.Path(), c.setup);
            c.run(w);
            EXPECT_EQ(MatStates(w.sb), c.states);
        });
    }
}

// One entry with one animation. As in the decal block, an element's fields begin 12 bytes in, and
// the entry's animation list hangs off offset 32.
std::vector<uint8_t> SwapperBlock() {
    tools::ParamBlockBuilder b(16);
    const std::vector<size_t> e = b.List(FXMatSwapper::kOffEntries, 1, FXMatSwapper::kEntryBytes);
    b.U32(e[0] + 12, 0x1);    // material A
    b.U32(e[0] + 16, 0x2);    // material B
    b.U32(e[0] + 20, 0xC0FFEE);  // the crate (by CRC)
    b.U32(e[0] + 24, kNone);
    b.U32(e[0] + 28, FXMatSwapper::kMode_Both);
    const std::vector<size_t> a = b.List(e[0] + 32, 1, FXMatSwapper::kAnimBytes);
    b.U32(a[0] + 12, 0x1);
    b.U32(a[0] + 16, 0x55);
    b.U32(a[0] + 20, 1);
    return b.Bytes();
}

// Walks the swapper through apply, undo, apply again and a block change. The undo and apply counts
// add up over the whole test, since the record is never cleared.
TEST(FXMatSwapperSandbox, AppliesOnceUndoesOnceAndRespawns) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("matswap");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj crate = sb.SpawnHelper("0x00C0FFEE");
        const sandbox::Obj swapper = sb.Spawn("FXMatSwapper", SwapperBlock(), {.name = "Swap"});
        // Echoes the CRC as the index, so materials A and B appear as 1 and 2 in the swap calls.
        sb.Answer("API3dObj.FindMaterialIndexFromCRC", [](const sandbox::Call& c) -> std::optional<Value> { return Value::Int(c.values[2].i); });
        sb.AnswerValue("API3dObj.FindMaterialAnimHandleFromCRC", Value::Int(0x10007));
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Step();
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " apply"), 1u) << "active at construction: applied on entering its state";
        sb.Send(swapper, kMsg_FXStart);
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " apply"), 1u) << "applied twice applies once";
        std::vector<sandbox::Call> swaps = sb.Calls("API3dObj.MaterialSwap");
        ASSERT_EQ(swaps.size(), 1u);
        EXPECT_EQ(swaps[0].values[0].i, int64_t(sb.Handle(crate)));
        EXPECT_EQ(swaps[0].values[2].i, 1);
        EXPECT_EQ(swaps[0].values[3].i, 2);
        ASSERT_EQ(sb.Calls("API3dObj.MaterialAnimPlay").size(), 1u);
        EXPECT_EQ(sb.Calls("API3dObj.MaterialAnimPlay")[0].values[4].i, 5) << "looping, notifying the swapper";
        // Two messages in a row with no frame between them, so the second meets an object whose
        // swap is already undone.
        sb.Send(swapper, kMsg_Respawned);
        sb.Send(swapper, kMsg_Respawned);
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " undo"), 1u) << "undone twice undoes once";
        swaps = sb.Calls("API3dObj.MaterialSwap");
        ASSERT_EQ(swaps.size(), 2u);
        EXPECT_EQ(swaps[1].values[3].i, 1) << "material A back";
        EXPECT_EQ(sb.Calls("API3dObj.MaterialAnimStop").size(), 1u);
        // Message 18 re-reads the block and answers unhandled.
        sb.Send(swapper, kMsg_FXStart);
        // The start message just before applied the swap again, so there is something to take
        // back: the block change undoes it, which makes the second undo line, and leaves the
        // object not applied.
        EXPECT_EQ(sb.Send(swapper, FXMatSwapper::kMsg_BlockChanged), 0);
        EXPECT_FALSE(LogicOf<FXMatSwapper>(sb, swapper)->Applied());
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " undo"), 2u);
        // The block stays as loaded: the resolved handle lives in the object.
        const uint8_t* block = static_cast<const uint8_t*>(gpAPILogic->GetLogicInitArgs(sb.Handle(swapper), nullptr));
        ASSERT_NE(block, nullptr);
    });
}

// The counterpart to the test above. A start message can still apply the swap at run time, but a
// level respawn undoes it and returns to the inactive state the object was constructed with, so
// the apply count stays at 1 even after two more frames.
TEST(FXMatSwapperSandbox, InactiveAtConstructionStaysInactiveAfterARespawn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("matswap");
        LogicSandbox sb(dir.Path());
        sb.SpawnHelper("0x00C0FFEE");
        const sandbox::Obj swapper = sb.Spawn("FXMatSwapper", SwapperBlock(), {.package = 3, .name = "Swap", .active = false});
        sb.Answer("API3dObj.FindMaterialIndexFromCRC", [](const sandbox::Call& c) -> std::optional<Value> { return Value::Int(c.values[2].i); });
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Step();
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " apply"), 0u);
        EXPECT_FALSE(LogicOf<FXMatSwapper>(sb, swapper)->Applied());
        sb.Send(swapper, kMsg_FXStart);
        sb.Step();
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " apply"), 1u);
        sb.Send(swapper, kMsg_LevelRespawned);
        sb.Step();
        sb.Step();
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " undo"), 1u);
        EXPECT_EQ(CountLines(sb, "matswap " + NameOf(sb.Handle(swapper)) + " apply"), 1u) << "stays inactive";
    });
}

}  // namespace decalopacity_tests
