// The module that plays the web impale on an enemy (thrown backwards, stuck to a wall, then down)
// on the enemy's module layer 1. This first cut holds its members and the throw's direction; the
// impale's states come with the web reactions.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;

class WebImpaleModule : public BaseModule {
public:
    WebImpaleModule();
    ~WebImpaleModule() override = default;

    // The direction the enemy is thrown in: v flattened and normalised; the unit X axis when the
    // flattened v is (nearly) zero.
    void SetHitDirection(const BXVector3& v);

    uint32_t muiOwnerNextState = 0xFFFF;
    BXVector3 mvHitDirection{0.0f, 0.0f, 0.0f};
    float mfTimer = 0.0f;
    AIKnowledgeBank* mpOwnerBank = nullptr;
    uint8_t mbAwaitLanding = 0;
};
