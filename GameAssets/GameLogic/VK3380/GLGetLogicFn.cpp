// The game's class registry and GLGetLogicFn.
#include <atomic>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Main/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kNoCRC = 0xFFFFFFFFu;
constexpr uint32_t kMaxAddedClasses = 64;

struct RegistryEntry {
    const char* szName;
    GLInstanciateFn pFactory;
    std::atomic<uint32_t> uiCRC;  // CRC of the name, computed on first use
};

// The game's classes, in lookup order.
RegistryEntry sClasses[] = {
    {"DemoStateCycler", &GLInstanciateDemoStateCycler, {kNoCRC}},
    {"DemoSplineRider", &GLInstanciateDemoSplineRider, {kNoCRC}},
    {"DemoTextureUser", &GLInstanciateDemoTextureUser, {kNoCRC}},
    {"TraceHierarchy", &GLInstanciateTraceHierarchy, {kNoCRC}},
    {"TracePinger", &GLInstanciateTracePinger, {kNoCRC}},
    {"TracePonger", &GLInstanciateTracePonger, {kNoCRC}},
    {"TraceModuleOwner", &GLInstanciateTraceModuleOwner, {kNoCRC}},
    {"TraceSleeper", &GLInstanciateTraceSleeper, {kNoCRC}},
    {"DemoSceneDirector", &GLInstanciateDemoSceneDirector, {kNoCRC}},
    {"DemoFacadeProbe", &GLInstanciateDemoFacadeProbe, {kNoCRC}},
    {"DemoMovieLogic", &GLInstanciateDemoMovieLogic, {kNoCRC}},
    {"DemoCrateDrop", &GLInstanciateDemoCrateDrop, {kNoCRC}},
    {"DemoWalkerLogic", &GLInstanciateDemoWalkerLogic, {kNoCRC}},
    {"DemoSoundLogic", &GLInstanciateDemoSoundLogic, {kNoCRC}},
    {"DemoCutsceneLogic", &GLInstanciateDemoCutsceneLogic, {kNoCRC}},
};

RegistryEntry sAdded[kMaxAddedClasses];
std::atomic<uint32_t> sAddedCount{0};

uint32_t EntryCRC(RegistryEntry& entry) {
    uint32_t crc = entry.uiCRC.load(std::memory_order_acquire);
    if (crc == kNoCRC) {
        crc = BUCRCGenerate(entry.szName);
        entry.uiCRC.store(crc, std::memory_order_release);
    }
    return crc;
}

GLInstanciateFn Find(uint32_t crc) {
    for (RegistryEntry& entry : sClasses) {
        if (EntryCRC(entry) == crc) return entry.pFactory;
    }
    const uint32_t added = sAddedCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < added; ++i) {
        if (EntryCRC(sAdded[i]) == crc) return sAdded[i].pFactory;
    }
    return nullptr;
}

}  // namespace

GLInstanciateFn GLGetLogicFn(const char* className) {
    if (className == nullptr) return nullptr;
    return Find(BUCRCGenerate(className));
}

bool GLAddLogicClass(const char* name, GLInstanciateFn factory) {
    if (name == nullptr || factory == nullptr || Find(BUCRCGenerate(name)) != nullptr) return false;
    const uint32_t index = sAddedCount.load(std::memory_order_acquire);
    if (index >= kMaxAddedClasses) {
        VK_LOG("logic", "class registry full, %s not added", name);
        return false;
    }
    sAdded[index].szName = name;
    sAdded[index].pFactory = factory;
    sAdded[index].uiCRC.store(kNoCRC, std::memory_order_relaxed);
    sAddedCount.store(index + 1, std::memory_order_release);
    return true;
}
