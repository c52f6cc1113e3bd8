// The universes of the game's packages.
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"

#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/Package/PKPackageInfo.h"

namespace {

constexpr uint32_t kUniverseRoot0 = 10;
constexpr uint32_t kUniverseRoot1 = 11;
constexpr uint32_t kNoUniverse = 2;
constexpr uint32_t kMaxDepth = 32;

uint32_t FindUniverseAt(uint32_t package, uint32_t depth) {
    if (package == kUniverseRoot0) return 0;
    if (package == kUniverseRoot1) return 1;
    if (depth >= kMaxDepth || gpAPIPackage == nullptr) return kNoUniverse;
    PKPackageInfo info;
    if (!gpAPIPackage->GetInformation(package, info)) return kNoUniverse;
    const uint32_t count = info.uiDependencyCount < PKPackageInfo::kMaxDependencies ? info.uiDependencyCount
                                                                                      : PKPackageInfo::kMaxDependencies;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t universe = FindUniverseAt(info.uiDependencies[i], depth + 1);
        if (universe != kNoUniverse) return universe;
    }
    return kNoUniverse;
}

}  // namespace

uint32_t UniverseManager::FindUniverse(uint32_t package) { return FindUniverseAt(package, 0); }
