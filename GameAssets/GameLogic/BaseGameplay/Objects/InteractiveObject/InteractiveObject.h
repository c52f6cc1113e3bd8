// A logic class level data may name that takes no part in play: the object removes itself at
// once (the kill takes effect at the next object pass) and never has a state. Writes "F<n> kill
// <name> (interactive object)" to the "logic" channel.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class InteractiveObject : public BaseLogic {
public:
    explicit InteractiveObject(void* paramData);
    ~InteractiveObject() override;
    void Init() override {}
    void PostInit() override {}

private:
    GameObjHandle mhEmitter;
    // Hit points, transform and timing words and the flags: zeroed, never used by a placed one.
    [[maybe_unused]] uint32_t mauiWords[9];
    [[maybe_unused]] uint8_t mucFlags;
};
