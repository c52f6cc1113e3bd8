// Facade table APILogic, reached by game code through gpAPILogic: messages, states, modules,
// sleeping and questions about the running logic. Slots: Tables/APILogic.def.
#pragma once

#include <cstdint>

#include "Engine/EngineStates.h"
#include "Engine/GameLogic/BaseObjectState.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"

struct GetObjParams;
class BaseObject;

#define VK_API_SERVICE Logic
#define VK_API_CLASS_EXTRA                                                                  \
    /* Values shared by logic classes (SetMultiValueState / GetMultiValueState). */        \
    static constexpr uint32_t kMultiValueCount = 64;
#include "Engine/GameLogic/GLAPITableDecl.h"
