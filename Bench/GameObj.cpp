// Game object queries and handle resolution over 8,192 objects, side by side with a
// brute-force scan of a std::vector and with std::unordered_map over the same objects.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"

namespace {

constexpr uint32_t kObjects = 8192;

// The plain record the reference containers hold.
struct Plain {
    uint32_t uiId;
    BUVector3 vPos;
    GOGameObj* pObj;
};

// One set of objects for every benchmark: the engine's managers, 8,192 listed objects of all
// types with a handle each, and the reference containers.
struct World {
    std::vector<Plain> plain;
    std::unordered_map<uint32_t, GOGameObj*> byId;
    std::unordered_map<GameObjHandle, GOGameObj*> byHandle;
    std::vector<GameObjHandle> handles;

    World() {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        // An empty package in slot 1, loaded and in the scene, for the objects to belong to.
        gpPackageMgrPtr->InstallPackageFromMemory(1, nullptr, 0, PKPackageMgrBC::kInstall_Active);
        uint32_t seed = 7;
        for (uint32_t i = 0; i < kObjects; ++i) {
            seed = seed * 1664525u + 1013904223u;
            auto type = GameObjectTypes_e(kGOType_GameObj + i % kGOTypeCount);
            GOGameObj* o = new GOGameObj(i, type);
            o->SetPackageIndex(1);
            o->SetIdentifier(i);
            BUVector3 pos(float(seed % 1000) * 0.2f, float((seed >> 10) % 100) * 0.2f, float((seed >> 17) % 1000) * 0.2f);
            BUMatrix m;
            m.SetIdentity();
            m.SetRow(3, pos);
            o->SetPos(m, false, true, false);
            o->SetActiveFlags(true, true);
            gpGameObjMgrPtr->Register(o);
            GameObjHandle h = o->GetHandle();
            handles.push_back(h);
            byHandle[h] = o;
            byId[i] = o;
        }
        // The vector in the manager's walk order, so both scans stop at the same object.
        for (uint32_t t = 0; t < kGOTypeCount; ++t)
            for (GOGameObj* o = gpGameObjMgrPtr->GetFirstObj(t); o; o = o->mpNext)
                plain.push_back(Plain{o->GetIdentifier(), o->GetWorldPosition(), o});
    }
};

World& GetWorld() {
    static World* w = new World;
    return *w;
}

// An identifier in the middle of the walk.
uint32_t MiddleId() { return GetWorld().plain[kObjects / 2].uiId; }

void BM_QueryIdentifier_GetObj(benchmark::State& state) {
    GetWorld();
    GetObjParams p;
    p.muiFlags = kGetObj_Identifier;
    p.muiIdentifier = MiddleId();
    for (auto _ : state) benchmark::DoNotOptimize(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any));
}
BENCHMARK(BM_QueryIdentifier_GetObj);

void BM_QueryIdentifier_VectorScan(benchmark::State& state) {
    const std::vector<Plain>& v = GetWorld().plain;
    uint32_t id = MiddleId();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);  // the search is redone on every iteration, not hoisted
        GOGameObj* found = nullptr;
        for (const Plain& e : v) {
            if (e.uiId == id) {
                found = e.pObj;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_QueryIdentifier_VectorScan);

void BM_QueryIdentifier_UnorderedMap(benchmark::State& state) {
    const auto& m = GetWorld().byId;
    uint32_t id = MiddleId();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);  // the lookup is redone on every iteration, not hoisted
        auto it = m.find(id);
        benchmark::DoNotOptimize(it == m.end() ? nullptr : it->second);
    }
}
BENCHMARK(BM_QueryIdentifier_UnorderedMap);

const BUVector3 kPoint(100.0f, 10.0f, 100.0f);
constexpr float kRadius = 30.0f;

void BM_QueryRadiusNearest_GetObj(benchmark::State& state) {
    GetWorld();
    GetObjParams p;
    p.muiFlags = kGetObj_InsideRadius | kGetObj_Nearest;
    p.mvPoint = kPoint;
    p.mfRadius = kRadius;
    for (auto _ : state) benchmark::DoNotOptimize(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any));
}
BENCHMARK(BM_QueryRadiusNearest_GetObj);

void BM_QueryRadiusNearest_VectorScan(benchmark::State& state) {
    const std::vector<Plain>& v = GetWorld().plain;
    const float r2 = kRadius * kRadius;
    for (auto _ : state) {
        GOGameObj* best = nullptr;
        float bestD = FLT_MAX;
        for (const Plain& e : v) {
            float d = (e.vPos - kPoint).LengthSq();
            if (d < r2 && d < bestD) {
                best = e.pObj;
                bestD = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_QueryRadiusNearest_VectorScan);

// 1,024 resolutions per iteration, of handles spread over the table.
void BM_ResolveHandles_GetObj(benchmark::State& state) {
    const std::vector<GameObjHandle>& hs = GetWorld().handles;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(GOGameObjMgrBC::GetObj(hs[(i * 2654435761u) % kObjects], nullptr, nullptr, kGOType_Any));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_ResolveHandles_GetObj);

void BM_ResolveHandles_UnorderedMap(benchmark::State& state) {
    const std::vector<GameObjHandle>& hs = GetWorld().handles;
    const auto& m = GetWorld().byHandle;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1024; ++i) {
            auto it = m.find(hs[(i * 2654435761u) % kObjects]);
            benchmark::DoNotOptimize(it == m.end() ? nullptr : it->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_ResolveHandles_UnorderedMap);

// The brute-force reference: find the object whose cached handle matches, by a linear scan.
void BM_ResolveHandles_VectorScan(benchmark::State& state) {
    const std::vector<GameObjHandle>& hs = GetWorld().handles;
    const std::vector<Plain>& v = GetWorld().plain;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1024; ++i) {
            GameObjHandle h = hs[(i * 2654435761u) % kObjects];
            GOGameObj* found = nullptr;
            for (const Plain& e : v) {
                if (e.pObj->GetCachedHandle() == h) {
                    found = e.pObj;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_ResolveHandles_VectorScan);

}  // namespace
