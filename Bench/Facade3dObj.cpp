// The 3D-object table's cost: the opacity setter over 2,000 registered 3D objects through one
// query (next-after handle, 3D list only) beside a direct loop clamping and storing the same
// value on the same objects. Its own program: the 3D objects must be the only ones of their
// list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <vector>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"

namespace {

constexpr uint32_t kObjects = 2000;

struct World {
    std::vector<GO3dObj*> objects;
    World() {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        GO3dObj::StaticInit();
        // An empty package in slot 1, loaded and in the scene, for the objects to belong to.
        gpPackageMgrPtr->InstallPackageFromMemory(1, nullptr, 0, PKPackageMgrBC::kInstall_Active);
        for (uint32_t i = 0; i < kObjects; ++i) {
            GO3dObj* o = new GO3dObj(i);
            o->SetPackageIndex(1);
            o->SetActiveFlags(true, true);
            gpGameObjMgrPtr->Register(o);
            objects.push_back(o);
        }
    }
};

World& GetWorld() {
    static World* w = new World;
    return *w;
}

void BM_API3dObjSetOpacityAll(benchmark::State& state) {
    GetWorld();
    float v = 0.0f;
    for (auto _ : state) {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        GetObjParams q;
        q.muiFlags = 0x2;  // the 3D object list
        GLAPI3dObj::SetObjectOpacity(kGameObjHandle_NextAfter, &q, v);
    }
    benchmark::DoNotOptimize(GetWorld().objects.back()->GetOpacity());
}
BENCHMARK(BM_API3dObjSetOpacityAll);

void BM_Direct3dObjSetOpacityAll(benchmark::State& state) {
    const std::vector<GO3dObj*>& objects = GetWorld().objects;
    float v = 0.0f;
    for (auto _ : state) {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        for (GO3dObj* o : objects) o->SetOpacity(c);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(objects.back()->GetOpacity());
}
BENCHMARK(BM_Direct3dObjSetOpacityAll);

}  // namespace
