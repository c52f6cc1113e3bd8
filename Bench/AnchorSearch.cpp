// The hero's anchor search (AnchorHelper::GetAnchor) over 250 registered nodes, its reachability
// rays cast into the courtyard's collision map: the worst case (every node in the distance band
// and on screen, so each costs a projection and a ray) and the typical one (20 in the band, the
// rest too far). Two searches per iteration, the most the hero runs in a frame (the camera pass
// and the bone fallback); the budget is 1 ms worst case and 0.1 ms typical. Beside it the same
// search written with the cheap tests after the ray, to show what their order saves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace {

constexpr GameObjHandle kBaHero = 1;
constexpr GameObjHandle kBaFirstNode = 100;

// The search's world: the hero at the courtyard's centre, the camera 5 m behind it, rays cast
// into the collision map.
class BenchAnchorWorld : public AnchorWorld {
public:
    explicit BenchAnchorWorld(PSCollisionMap* map) : mpMap(map) {}
    std::vector<BXVector3> nodes;
    uint64_t rays = 0;

    GameObjHandle Resolve(GameObjHandle h) override { return h; }
    bool GetPos(GameObjHandle h, BXVector3& pos, BXVector3* up) override {
        if (h == kBaHero) {
            pos = BXVector3(0.0f, 0.0f, 0.0f);
        } else if (h >= kBaFirstNode && h < kBaFirstNode + nodes.size()) {
            pos = nodes[h - kBaFirstNode];
        } else {
            return false;
        }
        if (up != nullptr) *up = BXVector3(0.0f, 1.0f, 0.0f);
        return true;
    }
    bool GetCamera(BXVector3& pos, BXMatrix3& axes) override {
        pos = BXVector3(0.0f, 1.5f, -5.0f);
        axes = BXMatrix3(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
        return true;
    }
    float GetFieldOfView() override { return 1.0f; }
    float GetAspectRatio() override { return 5.0f / 3.0f; }
    float GetStickX() override { return 0.0f; }
    uint32_t RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) override {
        ++rays;
        PSRayIntersectIn ray(in.uiObjMask, in.uiExcludedMask, 0xFFFFFFFFu, in.uiFlags, in.uiDisableMask,
                             in.uiEnvExcludedMask);
        ray.vOrigin = in.vOrigin;
        ray.vDelta = in.vDelta;
        PSRayIntersectOut hit;
        float t = 1.0f;
        if (mpMap == nullptr || !mpMap->CheckRayIntersectionNoRadius(ray, hit, t)) return 0;
        out.vPoint = hit.vPoint;
        out.fFraction = t;
        out.uiMask = hit.uiMask;
        return 1;
    }
    bool TestArcCircleCollision(const TestArcCircleCollisionInputData&, float&, BXVector3&) override { return false; }
    bool IsPointInZone(GameObjHandle, const BXVector3&) override { return true; }
    uint32_t GetFrameCount() override { return 1; }
    bool IsRewardUnlocked(uint32_t) override { return true; }
    int32_t SendMessage(GameObjHandle h, uint32_t message, void* data) override {
        if (message == kMsg_GetCurrentAnchor) {
            *static_cast<GameObjHandle*>(data) = kInvalidGameObjHandle;
            return 1;
        }
        if (message == kMsg_GetNodeParamData) {
            AnchorParams& p = *static_cast<AnchorParams*>(data);
            p.ucKind = 0;
            p.uiFirstMode = uint32_t(h);
            return 1;
        }
        return 0;
    }
    uint32_t GetGameObjCRC(GameObjHandle h) override { return uint32_t(h); }
    bool IsWebSwingPoint(const BXVector3&) override { return true; }

private:
    PSCollisionMap* mpMap;
};

HeroAnchorParams BaParams() {
    HeroAnchorParams p;
    p.fMinHeight = 2.0f;
    p.fMaxHeight = 30.0f;
    p.fMinDistSq = 9.0f;
    p.fMaxDistSq = 625.0f;
    p.fWindowX = 0.5f;
    p.fWindowY = 0.3f;
    p.fHalfWidth = 0.45f;
    p.fHalfHeightAbove = 0.3f;
    p.fHalfHeightBelow = 0.5f;
    p.fWeightAbove = 0.5f;
    p.fWeightBelow = 0.5f;
    p.fDistanceWeight = 0.3f;
    p.fExtendedDist = 35.0f;
    return p;
}

struct BaScene {
    tools::RaycastWorld raycast;
    BenchAnchorWorld* world = nullptr;
    AnchorHelper* helper = nullptr;
    ParamDescBlocks::WebZipNodeArgs args;

    // `inBand` nodes on screen within the distance band, the rest 60 m and more away.
    explicit BaScene(uint32_t inBand) {
        raycast.LoadFixture("courtyard");
        world = new BenchAnchorWorld(raycast.Map());
        helper = new AnchorHelper(world);
        helper->SetAnchoringParams(kBaHero, BaParams());
        args.uiSize = 72;
        args.fAnchorValue1 = 0.5f;
        WebZipNode::ClearNodeRecords();
        for (uint32_t i = 0; i < WebZipNode::kMaxNodes; ++i) {
            BXVector3 pos;
            if (i < inBand) {
                const float a = (float(i % 25) / 24.0f - 0.5f) * 0.9f;  // across the view
                const float d = 8.0f + float(i / 25) * 1.5f;            // 8 to 21.5 m ahead
                pos = BXVector3(std::sin(a) * d, 4.0f + float(i % 7), std::cos(a) * d);
            } else {
                pos = BXVector3(float(i % 16) * 4.0f - 30.0f, 6.0f, 60.0f + float(i / 16) * 4.0f);
            }
            world->nodes.push_back(pos);
            MinimalNode n;
            n.hNode = kBaFirstNode + i;
            n.pArgs = &args;
            n.uiGroupId = WebZipNode::kGroupId;
            WebZipNode::AddNodeRecord(n);
        }
    }
    ~BaScene() {
        WebZipNode::ClearNodeRecords();
        delete helper;
        delete world;
    }
};

// The same search with the ray first and the cheap tests after it.
uint8_t BaRayFirstSearch(AnchorHelper& helper, BenchAnchorWorld& world, GetAnchorData& out) {
    const HeroAnchorParams& p = helper.GetParams();
    const MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
    BXVector3 owner;
    world.GetPos(kBaHero, owner, nullptr);
    bool found = false;
    float best = 0.0f;
    uint8_t state = 0;
    for (uint32_t i = 0; i < WebZipNode::GetRegisterWebZipNodeCount(); ++i) {
        BXVector3 pos, reached;
        if (!world.GetPos(nodes[i].hNode, pos, nullptr)) continue;
        if (!helper.IsReachable(kBaHero, pos, nodes[i].pArgs->fAnchorValue1, &reached)) continue;
        const float d2 = (pos - owner).SquaredLength();
        if (d2 < p.fMinDistSq || d2 > p.fExtendedDist * p.fExtendedDist) continue;
        if (!world.IsPointInZone(nodes[i].hZone, owner)) continue;
        AnchorHelper::AnchorAvailability a;
        helper.CheckPosRequirements(pos, 1, a);
        if (a.ucState == 0) continue;
        const float score = a.fScore * (1.0f - p.fDistanceWeight) +
                            (1.0f - (d2 - p.fMinDistSq) / (p.fMaxDistSq - p.fMinDistSq)) * p.fDistanceWeight;
        if (found && !(score > best)) continue;
        found = true;
        best = score;
        state = a.ucState;
        out.hAnchor = nodes[i].hNode;
        out.vPoint = reached;
    }
    return state;
}

void BM_AnchorSearch(benchmark::State& state) {
    BaScene scene(uint32_t(state.range(0)));
    uint32_t found = 0;
    for (auto _ : state) {
        GetAnchorData out;
        found += scene.helper->GetAnchor(out, 1);
        found += scene.helper->GetAnchor(out, 1);
        benchmark::DoNotOptimize(out);
    }
    if (found == 0) state.SkipWithError("no anchor found");
    state.counters["rays/search"] = double(scene.world->rays) / double(state.iterations() * 2);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_AnchorSearch)->ArgName("in_band")->Arg(250)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_AnchorSearchRayFirst(benchmark::State& state) {
    BaScene scene(uint32_t(state.range(0)));
    uint32_t found = 0;
    for (auto _ : state) {
        GetAnchorData out;
        found += BaRayFirstSearch(*scene.helper, *scene.world, out);
        found += BaRayFirstSearch(*scene.helper, *scene.world, out);
        benchmark::DoNotOptimize(out);
    }
    if (found == 0) state.SkipWithError("no anchor found");
    state.counters["rays/search"] = double(scene.world->rays) / double(state.iterations() * 2);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_AnchorSearchRayFirst)->ArgName("in_band")->Arg(250)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
