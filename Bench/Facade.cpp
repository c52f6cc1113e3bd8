// The facade's cost over 8,192 objects: a nearest-with-radius query through gpAPIGameObj beside
// a linear loop over the same objects and a walk of the manager's lists, moving every object
// through the table beside direct GOGameObj::SetPos calls, and one table call beside a direct
// call of the same entry (the tables hold the plain entries when the `api` channel is off).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace {

constexpr uint32_t kObjects = 8192;
const BUVector3 kPoint(100.0f, 10.0f, 100.0f);
constexpr float kRadius = 30.0f;

// The engine's managers (tables filled by the logic manager) and 8,192 listed objects of all
// types, with their handles and pointers in the manager's walk order.
struct World {
    std::vector<GOGameObj*> objects;
    std::vector<GameObjHandle> handles;

    World() {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        GOCamera::StaticInit();
        // An empty package in slot 1, loaded and in the scene, for the objects to belong to.
        gpPackageMgrPtr->InstallPackageFromMemory(1, nullptr, 0, PKPackageMgrBC::kInstall_Active);
        uint32_t seed = 7;
        for (uint32_t i = 0; i < kObjects; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const auto type = GameObjectTypes_e(kGOType_GameObj + i % kGOTypeCount);
            // Cameras are real camera objects, so that the camera entries can be measured here.
            GOGameObj* o = type == kGOType_Camera ? static_cast<GOGameObj*>(new GOCamera(i)) : new GOGameObj(i, type);
            o->SetPackageIndex(1);
            BUVector3 pos(float(seed % 1000) * 0.2f, float((seed >> 10) % 100) * 0.2f, float((seed >> 17) % 1000) * 0.2f);
            BUMatrix m;
            m.SetIdentity();
            m.SetRow(3, pos);
            o->SetPos(m, false, true, false);
            o->SetActiveFlags(true, true);
            gpGameObjMgrPtr->Register(o);
        }
        for (uint32_t t = 0; t < kGOTypeCount; ++t) {
            for (GOGameObj* o = gpGameObjMgrPtr->GetFirstObj(t); o; o = o->mpNext) {
                objects.push_back(o);
                handles.push_back(o->GetHandle());
            }
        }
    }
};

World& GetWorld() {
    static World* w = new World;
    return *w;
}

void BM_FacadeNearestQuery(benchmark::State& state) {
    GetWorld();
    GetObjParams p;
    p.muiFlags = kGetObj_TypeMask | kGetObj_InsideRadius | kGetObj_Nearest;
    p.mvPoint = kPoint;
    p.mfRadius = kRadius;
    for (auto _ : state) benchmark::DoNotOptimize(gpAPIGameObj->GetGameObj(kGameObjHandle_First, &p));
}
BENCHMARK(BM_FacadeNearestQuery);

void BM_NaiveNearestScan(benchmark::State& state) {
    const std::vector<GOGameObj*>& v = GetWorld().objects;
    const float r2 = kRadius * kRadius;
    for (auto _ : state) {
        GOGameObj* best = nullptr;
        float bestD = FLT_MAX;
        for (GOGameObj* o : v) {
            const float d = (o->GetWorldPosition() - kPoint).LengthSq();
            if (d < r2 && d < bestD) {
                best = o;
                bestD = d;
            }
        }
        benchmark::DoNotOptimize(best != nullptr ? best->GetHandle() : kInvalidGameObjHandle);
    }
}
BENCHMARK(BM_NaiveNearestScan);

// The same scan following the manager's type lists (the walk every query makes): the floor of
// the facade's query, whose only further cost is its filters and resolution.
void BM_ListNearestWalk(benchmark::State& state) {
    GetWorld();
    const float r2 = kRadius * kRadius;
    for (auto _ : state) {
        GOGameObj* best = nullptr;
        float bestD = FLT_MAX;
        for (uint32_t t = 0; t < kGOTypeCount; ++t) {
            for (GOGameObj* o = gpGameObjMgrPtr->GetFirstObj(t); o; o = o->mpNext) {
                const float d = (o->GetWorldPosition() - kPoint).LengthSq();
                if (d < r2 && d < bestD) {
                    best = o;
                    bestD = d;
                }
            }
        }
        benchmark::DoNotOptimize(best != nullptr ? best->GetHandle() : kInvalidGameObjHandle);
    }
}
BENCHMARK(BM_ListNearestWalk);

void BM_FacadeSetPosEach(benchmark::State& state) {
    const std::vector<GameObjHandle>& handles = GetWorld().handles;
    float y = 0.0f;
    for (auto _ : state) {
        y += 0.001f;
        for (GameObjHandle h : handles) {
            const BUVector3 pos(1.0f, y, 2.0f);
            gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        }
    }
}
BENCHMARK(BM_FacadeSetPosEach);

void BM_DirectSetPosEach(benchmark::State& state) {
    const std::vector<GOGameObj*>& objects = GetWorld().objects;
    float y = 0.0f;
    for (auto _ : state) {
        y += 0.001f;
        for (GOGameObj* o : objects) {
            BUMatrix m{};
            m.m[3][0] = 1.0f;
            m.m[3][1] = y;
            m.m[3][2] = 2.0f;
            m.m[3][3] = 1.0f;
            o->SetPos(m, false, true, false);
        }
    }
}
BENCHMARK(BM_DirectSetPosEach);

void BM_FacadeCall(benchmark::State& state) {
    const std::vector<GameObjHandle>& handles = GetWorld().handles;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (GameObjHandle h : handles) sum += gpAPIGameObj->GetGroupId(h, nullptr);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FacadeCall);

void BM_DirectCall(benchmark::State& state) {
    const std::vector<GameObjHandle>& handles = GetWorld().handles;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (GameObjHandle h : handles) sum += GLAPIGameObj::GetGroupId(h, nullptr);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DirectCall);

// --- Utility sort and string formatting against the C library ---

constexpr uint32_t kSortCount = 100000;

const std::vector<int>& SortInput() {
    static const std::vector<int> v = [] {
        std::vector<int> out(kSortCount);
        uint32_t seed = 12345;
        for (int& x : out) {
            seed = seed * 1664525u + 1013904223u;
            x = int(seed >> 8);
        }
        return out;
    }();
    return v;
}

bool LessIntFn(const void* a, const void* b) { return *static_cast<const int*>(a) < *static_cast<const int*>(b); }
int CompareIntFn(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

void BM_APIUtilQuickSort(benchmark::State& state) {
    std::vector<int> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = SortInput();
        state.ResumeTiming();
        GLAPIUtil::QuickSort(&LessIntFn, v.data(), sizeof(int), kSortCount);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_APIUtilQuickSort);

void BM_GlibcQsort(benchmark::State& state) {
    std::vector<int> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = SortInput();
        state.ResumeTiming();
        std::qsort(v.data(), kSortCount, sizeof(int), &CompareIntFn);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_GlibcQsort);

void BM_StdSort(benchmark::State& state) {
    std::vector<int> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = SortInput();
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdSort);

void BM_APIStringFormat(benchmark::State& state) {
    char16_t out[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(GLAPIString::FormatCharString(out, 128, "Score %d of %d", 1234, 5678));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_APIStringFormat);

// The same text through snprintf, widened into 16-bit units.
void BM_SnprintfWide(benchmark::State& state) {
    char narrow[128];
    char16_t out[128];
    for (auto _ : state) {
        const int n = std::snprintf(narrow, sizeof(narrow), "Score %d of %d", 1234, 5678);
        for (int i = 0; i <= n; ++i) out[i] = char16_t(static_cast<unsigned char>(narrow[i]));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfWide);

// --- Projection of world points through a camera ---

constexpr uint32_t kProjectPoints = 1024;

struct CameraScene {
    GOCamera* camera = nullptr;
    std::vector<BUVector3> points;
    CameraScene() {
        // The world's first camera (the handle table is full: no new object fits).
        camera = static_cast<GOCamera*>(gpGameObjMgrPtr->GetFirstObj(kGOType_Camera - kGOType_GameObj));
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, BUVector3(1.0f, 2.0f, -10.0f));
        camera->SetPos(m, false, true, false);
        uint32_t seed = 99;
        for (uint32_t i = 0; i < kProjectPoints; ++i) {
            seed = seed * 1664525u + 1013904223u;
            points.emplace_back(float(seed % 200) * 0.1f - 10.0f, float((seed >> 8) % 200) * 0.1f - 10.0f,
                                float((seed >> 16) % 400) * 0.1f + 1.0f);
        }
        BUVector3 probe;
        GLAPICamera::WorldToScreen(camera->GetHandle(), nullptr, points[0], 0, probe);
        if (probe.z == -1.0f) std::fprintf(stderr, "camera not resolved: the projection measures nothing\n");
    }
};

CameraScene& GetCameraScene() {
    GetWorld();
    static CameraScene* s = new CameraScene;
    return *s;
}

void BM_CameraWorldToScreen(benchmark::State& state) {
    CameraScene& s = GetCameraScene();
    if (gpAPICamera == nullptr) return state.SkipWithError("no camera table");
    const GameObjHandle h = s.camera->GetHandle();
    BUVector3 out;
    for (auto _ : state) {
        // Through the table, as game code calls it.
        for (const BUVector3& p : s.points) {
            gpAPICamera->WorldToScreen(h, nullptr, p, 0, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProjectPoints);
}
BENCHMARK(BM_CameraWorldToScreen);

// The same points through one precomputed view-projection matrix: a row-vector product,
// the division by w and the mapping to 0..1, with the same clamping.
void BM_PlainProjection4x4(benchmark::State& state) {
    CameraScene& s = GetCameraScene();
    const GOCamera& c = *s.camera;
    BUMatrix view;
    c.GetWorldMatrix().Invert(view);
    const float n = c.GetNear(), f = c.GetFar();
    const float k = std::cos(c.GetFieldOfView() * 0.5f) / std::sin(c.GetFieldOfView() * 0.5f);
    BUMatrix proj;
    proj.SetIdentity();
    proj.m[0][0] = k / c.GetAspectRatio();
    proj.m[1][1] = k;
    proj.m[2][2] = f / (f - n);
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -n * f / (f - n);
    proj.m[3][3] = 0.0f;
    BUMatrix vp;
    view.Multiply(vp, proj);
    BUVector3 out;
    for (auto _ : state) {
        for (const BUVector3& p : s.points) {
            float r[4];
            for (int j = 0; j < 4; ++j) r[j] = p.x * vp.m[0][j] + p.y * vp.m[1][j] + p.z * vp.m[2][j] + vp.m[3][j];
            // fmin/fmax: the clamp without a branch on the data (the points fall on either
            // side of the screen's edges, so a branch would mispredict).
            const float x = std::fmax(-1.0f, std::fmin(1.0f, r[0] / r[3]));
            const float y = std::fmax(-1.0f, std::fmin(1.0f, r[1] / r[3]));
            out = BUVector3(0.5f + 0.5f * x, 0.5f - 0.5f * y, r[2] / r[3]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProjectPoints);
}
BENCHMARK(BM_PlainProjection4x4);

// Queued rays from four logic threads: each frame four persistent threads queue 64 ray requests
// each, then the frame's launch answers the queue (the requesters name no object, so an answer
// is the requester lookup). Beside it the same frames over a mutex-guarded vector, answered by
// the same call. Items are requests; every request of a frame must be accepted on both sides.
template <class Push, class Launch>
void FourThreadFrames(benchmark::State& state, Push push, Launch launch) {
    constexpr uint32_t kThreads = 4, kPerThread = PSRaycastMgrBC::kQueueSize / kThreads;
    PSRayIntersectionIn rec;
    rec.vOrigin = BUVector3(1.0f, 5.0f, 1.0f);
    rec.vDelta = BUVector3(0.0f, -10.0f, 0.0f);
    rec.hRequester = PSRaycastMgrBC::kRequester_None;
    std::barrier start(kThreads + 1), done(kThreads + 1);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> accepted{0};
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (;;) {
                start.arrive_and_wait();
                if (stop.load(std::memory_order_acquire)) return;
                uint32_t n = 0;
                for (uint32_t k = 0; k < kPerThread; ++k) n += push(rec) != 0;
                accepted.fetch_add(n, std::memory_order_relaxed);
                done.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        launch();
    }
    stop.store(true, std::memory_order_release);
    start.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    const uint64_t expected = uint64_t(state.iterations()) * kThreads * kPerThread;
    if (accepted.load() != expected) state.SkipWithError("a request was refused");
    state.SetItemsProcessed(int64_t(expected));
}

void BM_RayIntersectRequest4Threads(benchmark::State& state) {
    GetWorld();
    PSRaycastMgrBC* mgr = gpRaycastMgrPtr;
    if (!mgr) return state.SkipWithError("no ray-cast manager");
    // The facade's queued ray is the manager's queue call.
    FourThreadFrames(
        state, [mgr](const PSRayIntersectionIn& r) { return mgr->QueueRequest(r); },
        [mgr] { mgr->LaunchRaycastJobs(); });
}
BENCHMARK(BM_RayIntersectRequest4Threads)->UseRealTime();

void BM_MutexVectorQueue(benchmark::State& state) {
    GetWorld();
    std::mutex lock;
    std::vector<PSRayIntersectIn> queue;
    queue.reserve(PSRaycastMgrBC::kQueueSize);
    uint32_t counter = 0;
    FourThreadFrames(
        state,
        [&](const PSRayIntersectionIn& r) {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.size() >= PSRaycastMgrBC::kQueueSize) return 0u;
            queue.emplace_back();
            PSRaycastMgrBC::FromRecord(r, queue.back());
            queue.back().uiRequest = ++counter;
            return counter;
        },
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            for (PSRayIntersectIn& q : queue) PSRequestUtils::ExecuteDelayedRaycast(q);
            benchmark::DoNotOptimize(queue.data());
            queue.clear();
        });
}
BENCHMARK(BM_MutexVectorQueue)->UseRealTime();

}  // namespace
