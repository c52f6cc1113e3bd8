// The node map's pre-made node looks.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeInstanceManager.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GameObjectTypes.h"

// Builds a table of ready-made node objects and finds them again by a packed one-byte key.
// Initialize copies the template once per look, swaps materials and stores the handle and key
// under the same index; GetInstanceSource searches the two parallel arrays. An unused entry holds
// an invalid handle, and a lookup that comes before Initialize clears the arrays first.
GameObjHandle WebOfChallengeNodeInstanceManager::smInstanceSources[kSourceCount];
uint8_t WebOfChallengeNodeInstanceManager::smInstanceID[kSourceCount];

namespace {
constexpr uint32_t kNoLookKey = 0xFFu;
// Static storage starts as zeros, and key 0 is a real look (a package of type 0 in state 0 without
// highlight). The flag makes GetInstanceSource clear the arrays before its first search.
bool sNodeLooksCleared = false;

void ClearLooks() {
    for (uint32_t i = 0; i < WebOfChallengeNodeInstanceManager::kSourceCount; ++i) {
        WebOfChallengeNodeInstanceManager::smInstanceSources[i] = kInvalidGameObjHandle;
        WebOfChallengeNodeInstanceManager::smInstanceID[i] = kNoLookKey;
    }
    sNodeLooksCleared = true;
}
}  // namespace

uint32_t WebOfChallengeNodeInstanceManager::ChallengeToMaterial(uint32_t state, uint32_t family) {
    static constexpr uint32_t kByFamily[2][4] = {{0xB0C95CC7u, 0xCC7DDD72u, 0x70FAF950u, 0x212CC878u},
                                                 {0x9E91F81Bu, 0xD7C3BF59u, 0x46701E8Bu, 0x8168238Eu}};
    // States 0 and 1 look the same in each family. States 2 to 5 map to columns 0 to 3, so family
    // 1 in state 4 takes kByFamily[1][2]; family 2 distinguishes just state 2 from the later ones.
    if (state == 0) return kBaseMaterialCRC;
    if (state == 1) return 0x87A90E03u;
    if (state > 5) return kBaseMaterialCRC;
    if (family <= 1) return kByFamily[family][state - 2];
    if (family == 2) return state == 2 ? 0xD9E07D15u : 0xD87D5182u;
    return kBaseMaterialCRC;
}

uint32_t WebOfChallengeNodeInstanceManager::PackageToMaterial(uint32_t state, uint32_t type) {
    static constexpr uint32_t kUnlocked[5] = {0xA48A4159u, 0xD9E07D15u, 0x4F0E171Bu, 0x8DF4AD46u, 0x6F3F4E5Fu};
    static constexpr uint32_t kOwned[5] = {0xD0444AEDu, 0xD87D5182u, 0xD879BCBFu, 0x2606F7DCu, 0x42B2581Eu};
    // State 0 ignores the type and shares its material with an owned package of type 0; a type
    // past 4 gets the same, which keeps the table reads in range.
    if (state == 0 || type > 4) return 0xD0444AEDu;
    return state == 1 ? kUnlocked[type] : kOwned[type];
}

uint32_t WebOfChallengeNodeInstanceManager::Initialize() {
    ClearLooks();
    if (gpAPIGameObj == nullptr) return 0;
    const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kTemplateCRC);
    if (tmpl == kInvalidGameObjHandle) return 0;
    uint32_t made = 0;
    // Makes the highlighted and the plain copy of one look. The calls below add up to 3 * 6 * 2 +
    // 5 * 3 * 2 = 66, which is kSourceCount, and the bound on made protects the arrays if the
    // loops grow.
    auto make = [&](bool challenge, uint32_t state, uint32_t typeKey, uint32_t material) {
        for (int h = 1; h >= 0 && made < kSourceCount; --h) {
            const GameObjHandle copy = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
            // A failed copy ends this look alone; the loops go on with the next one, and made
            // counts just the entries stored.
            if (copy == kInvalidGameObjHandle) return;
            if (gpAPI3dObj != nullptr) {
                gpAPI3dObj->SetRenderCamMask(copy, nullptr, 0);
                // The base material is already on the template, so no swap is needed for it.
                if (material != kBaseMaterialCRC) gpAPI3dObj->MaterialSwap(copy, nullptr, kBaseMaterialCRC, material);
                if (h != 0) gpAPI3dObj->MaterialSwap(copy, nullptr, kHighlightFromCRC, kHighlightToCRC);
            }
            gpAPIGameObj->Activate(copy, nullptr, 0);
            smInstanceSources[made] = copy;
            smInstanceID[made] = Key(challenge, state, typeKey, h != 0);
            ++made;
        }
    };
    for (uint32_t family = 0; family <= 2; ++family) {
        for (uint32_t state = 0; state <= 5; ++state) make(true, state, family, ChallengeToMaterial(state, family));
    }
    for (uint32_t type = 0; type <= 4; ++type) {
        for (uint32_t state = 0; state <= 2; ++state) make(false, state, type, PackageToMaterial(state, type));
    }
    return made;
}

GameObjHandle WebOfChallengeNodeInstanceManager::GetInstanceSource(bool isChallenge, uint32_t state, uint32_t type,
                                                                   bool highlight) {
    if (!sNodeLooksCleared) ClearLooks();
    // Challenge types must be folded to their family, as the looks were stored by family: type 4
    // in state 3 with highlight gives 3 + 8 + 64 + 128 = 203. Package types go in unchanged.
    const uint8_t key = Key(isChallenge, state, isChallenge ? FamilyOfType(type) : type, highlight);
    for (uint32_t i = 0; i < kSourceCount; ++i) {
        if (smInstanceID[i] == key && smInstanceSources[i] != kInvalidGameObjHandle) return smInstanceSources[i];
    }
    return kInvalidGameObjHandle;
}

void WebOfChallengeNodeInstanceManager::SetInstanceSourcesActive(bool on) {
    if (gpAPIGameObj == nullptr) return;
    for (GameObjHandle h : smInstanceSources) {
        if (h != kInvalidGameObjHandle) gpAPIGameObj->Activate(h, nullptr, on ? 1u : 0u);
    }
}

// This drops the handles without killing the objects, so it is meant for when they no longer
// exist.
void WebOfChallengeNodeInstanceManager::Reset() { ClearLooks(); }
