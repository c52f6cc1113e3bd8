// The sandbox's own logic classes.
#include "Tools/Lib/GameSandbox/SandboxClasses.h"

#include "API/BaseObject.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace sandbox {
namespace {

class SandboxEcho : public BaseObject {
public:
    explicit SandboxEcho(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&SandboxEcho::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    int32_t HandleMessage(uint32_t, void*) override { return 1; }

private:
    void Idle(float) {}
};

BaseObject* GLInstanciateSandboxEcho(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxEcho>(paramData, out1, out2, "SandboxEcho");
}

// A plain BaseLogic with one empty state: the logic base's own behaviour.
class SandboxLogic : public BaseLogic {
public:
    explicit SandboxLogic(void* paramData) : BaseLogic(1, paramData) {
        SetStateFn(0, UpdateFn(&SandboxLogic::Idle), nullptr, nullptr);
        SetNextState(0);
    }

private:
    void Idle(float) {}
};

BaseObject* GLInstanciateSandboxLogic(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxLogic>(paramData, out1, out2, "SandboxLogic");
}

// The base game state manager, stateless, under its own name.
class SandboxGameStateManager : public GameStateManager {
public:
    explicit SandboxGameStateManager(void* paramData) : GameStateManager(0, paramData) {}
};

BaseObject* GLInstanciateSandboxGameStateManager(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxGameStateManager>(paramData, out1, out2, "SandboxGameStateManager");
}

struct SandboxClass {
    const char* name;
    GLInstanciateFn factory;
};

constexpr SandboxClass kClasses[] = {
    {"SandboxEcho", &GLInstanciateSandboxEcho},
    {"SandboxGameStateManager", &GLInstanciateSandboxGameStateManager},
    {"SandboxLogic", &GLInstanciateSandboxLogic},
};

}  // namespace

uint32_t RegisterSandboxClasses() {
    static bool registered = false;
    if (!registered) {
        for (const SandboxClass& c : kClasses) GLAddLogicClass(c.name, c.factory);
        registered = true;
    }
    return uint32_t(sizeof(kClasses) / sizeof(kClasses[0]));
}

}  // namespace sandbox
