// The 66 pre-made node looks of the challenge node map: copies of the node template, hidden and
// inactive, each with the material of one (challenge family or package type, visual state,
// highlight) swapped in; nodes take a look with GLAPI3dObj::InstanciateFrom. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class WebOfChallengeNodeInstanceManager {
public:
    static constexpr uint32_t kSourceCount = 66;
    static constexpr uint32_t kTemplateCRC = 0x317AF321u;
    static constexpr uint32_t kBaseMaterialCRC = 0x5B61AE2Cu;
    static constexpr uint32_t kHighlightFromCRC = 0xB94918C2u;
    static constexpr uint32_t kHighlightToCRC = 0xF7023833u;

    // The look's key: state | type << 3 | challenge << 6 | highlight << 7.
    static uint8_t Key(bool isChallenge, uint32_t state, uint32_t familyOrType, bool highlight) {
        return uint8_t((state & 7u) | (familyOrType & 7u) << 3 | (isChallenge ? 1u : 0u) << 6 | (highlight ? 1u : 0u) << 7);
    }
    // A challenge type's family: 0..2 → 0, 3..5 → 1, 6 → 2, others 3.
    static uint32_t FamilyOfType(uint32_t type) { return type <= 2 ? 0 : type <= 5 ? 1 : type == 6 ? 2 : 3; }
    static uint32_t ChallengeToMaterial(uint32_t state, uint32_t family);
    static uint32_t PackageToMaterial(uint32_t state, uint32_t type);

    // Makes the 66 sources from the template (nothing without one). Returns how many were made.
    static uint32_t Initialize();
    // The source of a look, kInvalidGameObjHandle when none.
    static GameObjHandle GetInstanceSource(bool isChallenge, uint32_t state, uint32_t type, bool highlight);
    static void SetInstanceSourcesActive(bool on);
    // Forgets the sources (the package that held them is gone).
    static void Reset();

    static GameObjHandle smInstanceSources[kSourceCount];
    static uint8_t smInstanceID[kSourceCount];
};
