// The game's class registry and GLGetLogicFn.
#include <atomic>
#include <string_view>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/VK3380/GLLogicFactories.h"
#include "Platform/Os/Log.h"

namespace {

// Marks a CRC as not yet computed. A name whose real CRC had this value would still be found, but
// recomputed on each lookup.
constexpr uint32_t kNoCRC = 0xFFFFFFFFu;
constexpr uint32_t kMaxAddedClasses = 64;

// One class: its name, its factory (null while not built) and the CRC of its name, computed
// by the first lookup that walks past it. Lookups run on the main and the loading threads at
// once: every writer stores the same value, published with release and read with acquire.
struct RegistryEntry {
    const char* szName;
    GLInstanciateFn pFactory;
    std::atomic<uint32_t> uiCRC;
    std::atomic<bool> bReported;  // the "not built" line was written
};

struct BuiltFactory {
    const char* szName;
    GLInstanciateFn pFactory;
};
// One row for each name in GL_BUILT_CLASSES. The null row at the end keeps the array from being
// empty when that list has no names, and FactoryOf steps over it.
constexpr BuiltFactory kBuilt[] = {
#define GL_BUILT_ROW(name) {#name, &GLInstanciate##name},
    GL_BUILT_CLASSES(GL_BUILT_ROW)
#undef GL_BUILT_ROW
    {nullptr, nullptr},
};

// Compares names by content, and a name without a row yields null. That null ends up in sClasses
// as the mark of a class not built, so adding a name to GL_BUILT_CLASSES is enough to give its
// entry a factory.
constexpr GLInstanciateFn FactoryOf(std::string_view name) {
    for (const BuiltFactory& built : kBuilt) {
        if (built.szName != nullptr && name == built.szName) return built.pFactory;
    }
    return nullptr;
}

// The class list expanded to names alone, so that the assertion below can count its rows.
// GLLogicClassAt tells game classes from demo classes by index, so a wrong count would shift that
// border.
constexpr const char* kGameClassNames[] = {
#define GAME_CLASS(library, name) #name,
#include "GameAssets/GameLogic/VK3380/GLLogicClasses.def"
#undef GAME_CLASS
};
static_assert(sizeof(kGameClassNames) / sizeof(kGameClassNames[0]) == kGameLogicClassCount);

// The game's classes in lookup order, then the demo and showcase classes.
RegistryEntry sClasses[] = {
#define GAME_CLASS(library, name) {#name, FactoryOf(#name), {kNoCRC}, {false}},
#include "GameAssets/GameLogic/VK3380/GLLogicClasses.def"
#undef GAME_CLASS
    {"DemoStateCycler", &GLInstanciateDemoStateCycler, {kNoCRC}, {false}},
    {"DemoSplineRider", &GLInstanciateDemoSplineRider, {kNoCRC}, {false}},
    {"DemoTextureUser", &GLInstanciateDemoTextureUser, {kNoCRC}, {false}},
    {"TraceHierarchy", &GLInstanciateTraceHierarchy, {kNoCRC}, {false}},
    {"TracePinger", &GLInstanciateTracePinger, {kNoCRC}, {false}},
    {"TracePonger", &GLInstanciateTracePonger, {kNoCRC}, {false}},
    {"TraceModuleOwner", &GLInstanciateTraceModuleOwner, {kNoCRC}, {false}},
    {"TraceSleeper", &GLInstanciateTraceSleeper, {kNoCRC}, {false}},
    {"DemoSceneDirector", &GLInstanciateDemoSceneDirector, {kNoCRC}, {false}},
    {"DemoFacadeProbe", &GLInstanciateDemoFacadeProbe, {kNoCRC}, {false}},
    {"DemoMovieLogic", &GLInstanciateDemoMovieLogic, {kNoCRC}, {false}},
    {"DemoCrateDrop", &GLInstanciateDemoCrateDrop, {kNoCRC}, {false}},
    {"DemoWalkerLogic", &GLInstanciateDemoWalkerLogic, {kNoCRC}, {false}},
    {"DemoSoundLogic", &GLInstanciateDemoSoundLogic, {kNoCRC}, {false}},
    {"DemoCutsceneLogic", &GLInstanciateDemoCutsceneLogic, {kNoCRC}, {false}},
    {"DemoFlagProbe", &GLInstanciateDemoFlagProbe, {kNoCRC}, {false}},
    {"DemoDummy", &GLInstanciateDemoDummy, {kNoCRC}, {false}},
    {"DemoLevelControl", &GLInstanciateDemoLevelControl, {kNoCRC}, {false}},
    {"DemoLegalScreen", &GLInstanciateDemoLegalScreen, {kNoCRC}, {false}},
    {"DemoStartScreen", &GLInstanciateDemoStartScreen, {kNoCRC}, {false}},
    {"DemoTrigger", &GLInstanciateDemoTrigger, {kNoCRC}, {false}},
    {"DemoEssencePickup", &GLInstanciateDemoEssencePickup, {kNoCRC}, {false}},
    {"DemoMarkerDriver", &GLInstanciateDemoMarkerDriver, {kNoCRC}, {false}},
    {"DemoCrateThrow", &GLInstanciateDemoCrateThrow, {kNoCRC}, {false}},
    {"DemoHeroVK", &GLInstanciateDemoHeroVK, {kNoCRC}, {false}},
    {"DemoImpactMaker", &GLInstanciateDemoImpactMaker, {kNoCRC}, {false}},
    {"DemoLightCues", &GLInstanciateDemoLightCues, {kNoCRC}, {false}},
    {"DemoContextual", &GLInstanciateDemoContextual, {kNoCRC}, {false}},
    {"DemoConfinedCrawl", &GLInstanciateDemoConfinedCrawl, {kNoCRC}, {false}},
    {"DemoHitPost", &GLInstanciateDemoHitPost, {kNoCRC}, {false}},
    {"DemoGrabber", &GLInstanciateDemoGrabber, {kNoCRC}, {false}},
    {"DemoThrowable", &GLInstanciateDemoThrowable, {kNoCRC}, {false}},
    {"DemoSentry", &GLInstanciateDemoSentry, {kNoCRC}, {false}},
    {"DemoEnemy", &GLInstanciateDemoEnemy, {kNoCRC}, {false}},
    {"DemoSpawnPoint", &GLInstanciateDemoSpawnPoint, {kNoCRC}, {false}},
    {"DemoCombatDummy", &GLInstanciateDemoCombatDummy, {kNoCRC}, {false}},
    {"DemoWebBullet", &GLInstanciateDemoWebBullet, {kNoCRC}, {false}},
    {"DemoLoot", &GLInstanciateDemoLoot, {kNoCRC}, {false}},
    {"NoSwingZone", &GLInstanciateNoSwingZone, {kNoCRC}, {false}},
    {"ComboTrace", &GLInstanciateComboTrace, {kNoCRC}, {false}},
    {"DemoDravex", &GLInstanciateDemoDravex, {kNoCRC}, {false}},
    {"DemoDravexController", &GLInstanciateDemoDravexController, {kNoCRC}, {false}},
};
constexpr uint32_t kFixedCount = sizeof(sClasses) / sizeof(sClasses[0]);
static_assert(kFixedCount > kGameLogicClassCount);

// Only the first sAddedCount slots are valid. Readers load the count first and do not look at
// slots beyond it.
RegistryEntry sAdded[kMaxAddedClasses];
std::atomic<uint32_t> sAddedCount{0};
std::atomic<uint64_t> sCRCCount{0};

// All CRCs of this registry are computed through here, so the counter sees both looked-up names
// and cache fills. Relaxed order is enough because no other data depends on the counter.
uint32_t NameCRC(const char* name) {
    sCRCCount.fetch_add(1, std::memory_order_relaxed);
    return BUCRCGenerate(name);
}

// Two threads that find the mark at the same time both compute the CRC, which is harmless for the
// result but counts twice in sCRCCount.
uint32_t EntryCRC(RegistryEntry& entry) {
    uint32_t crc = entry.uiCRC.load(std::memory_order_acquire);
    if (crc == kNoCRC) {
        crc = NameCRC(entry.szName);
        entry.uiCRC.store(crc, std::memory_order_release);
    }
    return crc;
}

// The first entry whose name has this CRC, or null.
RegistryEntry* Find(uint32_t crc) {
    // The walk stops at the first match, so CRCs are filled in only as far as needed: at program
    // start, looking up the fifth class computes five entry CRCs plus the one of the name asked
    // for. Only CRCs are compared, so of two names sharing one the earlier entry wins.
    for (RegistryEntry& entry : sClasses) {
        if (EntryCRC(entry) == crc) return &entry;
    }
    // Pairs with the release store in GLAddLogicClass: whoever sees the new count also sees the
    // name and factory written before it.
    const uint32_t added = sAddedCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < added; ++i) {
        if (EntryCRC(sAdded[i]) == crc) return &sAdded[i];
    }
    return nullptr;
}

}  // namespace

// Null covers three cases: no name, an unknown name and a known class without a factory. Only the
// last one writes a log line.
GLInstanciateFn GLGetLogicFn(const char* className) {
    if (className == nullptr) return nullptr;
    RegistryEntry* entry = Find(NameCRC(className));
    if (entry == nullptr) return nullptr;
    // The exchange lets a single thread see false, so the line appears once per class even when
    // several threads ask together. Entries with a factory do not touch the flag.
    if (entry->pFactory == nullptr && !entry->bReported.exchange(true, std::memory_order_relaxed)) {
        VK_LOG("logic", "class %s is not built: its objects get no logic", entry->szName);
    }
    return entry->pFactory;
}

// The name pointer is stored, not the text, so the string must outlive the registry's use of it. A
// null factory is refused, so an added class counts as built.
bool GLAddLogicClass(const char* name, GLInstanciateFn factory) {
    if (name == nullptr || factory == nullptr || Find(NameCRC(name)) != nullptr) return false;
    // Loading the index here and storing the count at the end is not one atomic step: two threads
    // adding at once would take the same slot, hence one adding thread at a time.
    const uint32_t index = sAddedCount.load(std::memory_order_acquire);
    if (index >= kMaxAddedClasses) {
        VK_LOG("logic", "class registry full, %s not added", name);
        return false;
    }
    sAdded[index].szName = name;
    sAdded[index].pFactory = factory;
    // Static storage starts at zero, which would read as an already computed CRC of 0, so the mark
    // has to be written before the slot is published.
    sAdded[index].uiCRC.store(kNoCRC, std::memory_order_relaxed);
    sAdded[index].bReported.store(false, std::memory_order_relaxed);
    // Must come last: the release store makes the slot visible to lookups on other threads, which
    // would otherwise meet a half-written entry.
    sAddedCount.store(index + 1, std::memory_order_release);
    return true;
}

uint32_t GLLogicClassCount() { return kFixedCount + sAddedCount.load(std::memory_order_acquire); }

// The index runs through three ranges: below 384 game classes, then the demo and showcase classes
// up to kFixedCount, then the added ones. A null out only asks whether the index exists.
bool GLLogicClassAt(uint32_t index, GLLogicClassInfo* out) {
    const RegistryEntry* entry = nullptr;
    GLLogicClassKind_e kind = kLogicClass_Game;
    if (index < kGameLogicClassCount) {
        entry = &sClasses[index];
    } else if (index < kFixedCount) {
        entry = &sClasses[index];
        // These entries share sClasses with the game classes, so only the kind differs.
        kind = kLogicClass_Demo;
    } else if (index - kFixedCount < sAddedCount.load(std::memory_order_acquire)) {
        // The subtraction cannot wrap, since smaller indices were taken by the branches above.
        entry = &sAdded[index - kFixedCount];
        kind = kLogicClass_Added;
    } else {
        return false;
    }
    if (out != nullptr) *out = {entry->szName, entry->pFactory != nullptr, kind};
    return true;
}

uint64_t GLLogicRegistryCRCCount() { return sCRCCount.load(std::memory_order_relaxed); }

// Added classes stay registered with their names and factories; only their cached CRC and report
// flag are reset. The next lookup pays for its CRCs again, while sCRCCount keeps its total, so
// measurements must take differences.
void GLLogicRegistryForgetCRCs() {
    auto forget = [](RegistryEntry& entry) {
        entry.uiCRC.store(kNoCRC, std::memory_order_relaxed);
        entry.bReported.store(false, std::memory_order_relaxed);
    };
    for (RegistryEntry& entry : sClasses) forget(entry);
    const uint32_t added = sAddedCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < added; ++i) forget(sAdded[i]);
}

void GLLogicFactoryOutOfMemory(const char* className, uint32_t size) {
    VK_LOG("logic", "no memory for a %s (%u bytes): its object gets no logic", className, size);
}
