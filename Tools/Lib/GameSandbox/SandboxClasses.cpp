// The sandbox's own logic classes.
#include "Tools/Lib/GameSandbox/SandboxClasses.h"

#include <cstring>
#include <iterator>

#include "API/BaseObject.h"
#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxAimClasses.h"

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

// A partner that writes 1 into the reply byte of one message (every other message answered with
// 1 and its payload untouched, as SandboxEcho).
template <uint32_t kMessage>
class SandboxYes : public BaseObject {
public:
    explicit SandboxYes(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&SandboxYes::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMessage && data != nullptr) *static_cast<uint8_t*>(data) = 1;
        return 1;
    }

private:
    void Idle(float) {}
};

// The hero's decoy double (kMsg_IsDecoy), a target evading a rocket (kMsg_IsWebSwinging), a hero
// whose main ability is active (kMsg_QueryDamperBlock) and a target that lets projectiles pass
// (kMsg_ProjectileQueryIgnore).
BaseObject* GLInstanciateSandboxDecoy(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxYes<kMsg_IsDecoy>>(paramData, out1, out2, "SandboxDecoy");
}

BaseObject* GLInstanciateSandboxEvader(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxYes<kMsg_IsWebSwinging>>(paramData, out1, out2, "SandboxEvader");
}

BaseObject* GLInstanciateSandboxShielded(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxYes<kMsg_QueryDamperBlock>>(paramData, out1, out2, "SandboxShielded");
}

BaseObject* GLInstanciateSandboxPassThrough(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxYes<kMsg_ProjectileQueryIgnore>>(paramData, out1, out2, "SandboxPassThrough");
}

// A hero that is free: answers kMsg_CanInteract with 1 and kMsg_QueryHeroUnavailable with 0.
class SandboxFreeHero : public BaseObject {
public:
    explicit SandboxFreeHero(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&SandboxFreeHero::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_CanInteract && data != nullptr) *static_cast<uint8_t*>(data) = 1;
        if (message == kMsg_QueryHeroUnavailable && data != nullptr) *static_cast<uint8_t*>(data) = 0;
        return 1;
    }

private:
    void Idle(float) {}
};

BaseObject* GLInstanciateSandboxFreeHero(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxFreeHero>(paramData, out1, out2, "SandboxFreeHero");
}

// A hero that is out of reach (held, in a cutscene): answers kMsg_QueryHeroUnavailable with 1.
class SandboxBusyHero : public BaseObject {
public:
    explicit SandboxBusyHero(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&SandboxBusyHero::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_QueryHeroUnavailable && data != nullptr) *static_cast<uint8_t*>(data) = 1;
        return 1;
    }

private:
    void Idle(float) {}
};

BaseObject* GLInstanciateSandboxBusyHero(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxBusyHero>(paramData, out1, out2, "SandboxBusyHero");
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

// A HUD element on a window of its own, created at Init under the upper screen's root. Its
// parameter block (after the size word): u32 appear kind, u32 disappear kind, f32 x, y, width,
// height of the home rectangle, f32 slide duration; missing values keep their defaults.
class SandboxHudElement : public BaseHUDElement {
public:
    explicit SandboxHudElement(void* paramData) : BaseHUDElement(paramData, false), mHomeRect(0.1f, 0.1f, 0.2f, 0.1f) {
        muiAppearKind = kKind_Fade;
        muiDisappearKind = kKind_Fade;
        const uint8_t* p = static_cast<const uint8_t*>(paramData);
        uint32_t size = 0;
        if (p == nullptr || DataUtil::ReadInt32(p, p + 4, size) == nullptr || size < 4) return;
        const uint8_t* end = p + size;
        p += 4;
        float* rect[4] = {&mHomeRect.x, &mHomeRect.y, &mHomeRect.width, &mHomeRect.height};
        if ((p = DataUtil::ReadInt32(p, end, muiAppearKind)) == nullptr) return;
        if ((p = DataUtil::ReadInt32(p, end, muiDisappearKind)) == nullptr) return;
        for (float* v : rect) {
            if ((p = DataUtil::ReadFloat(p, end, *v)) == nullptr) return;
        }
        DataUtil::ReadFloat(p, end, mfSlideDuration);
    }
    ~SandboxHudElement() override { mWindow.Destroy(); }
    void Init() override {
        mWindow.Create(kHUDWnd_Plain, 10);
        mWindow.SetSizeAndPos(mHomeRect);
        mhBaseWindow = mWindow.GetHandle();
        BaseHUDElement::Init();
    }

private:
    HUD mWindow;
    BURect mHomeRect;
};

BaseObject* GLInstanciateSandboxHudElement(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxHudElement>(paramData, out1, out2, "SandboxHudElement");
}

struct SandboxClass {
    const char* name;
    GLInstanciateFn factory;
};

// A camera controller of the base class that runs a trigger action carried whole in a message
// (kMsg_TestCamAction: the action's parameter record): scripts register and unregister it
// through its own actions.
class TestCamController : public BaseCameraControllerVK3380 {
public:
    // A parameter word at byte 80 other than 0 registers the camera from its constructor at
    // that priority (its own register action).
    explicit TestCamController(void* paramData) : BaseCameraControllerVK3380(paramData) {
        const uint32_t priority = camparams::Reader(paramData).U32(80, 0);
        if (priority == 0) return;
        const uint32_t action[8] = {32, kAction_CameraRegisterSelf, 0, priority, 0, 1, 0, 0};
        DoActionData data{kInvalidGameObjHandle, action};
        HandleAction(&data);
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message != kMsg_TestCamAction) return BaseCameraControllerVK3380::HandleMessage(message, data);
        if (data == nullptr) return 0;
        DoActionData action{kInvalidGameObjHandle, data};
        return HandleAction(&action);
    }
};

BaseObject* GLInstanciateTestCamController(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<TestCamController>(paramData, out1, out2, "TestCamController");
}

// A fighter for the combat camera: answers kMsg_GetCombatTarget with the object named "Dummy"
// (-1 when there is none).
class SandboxFighter : public SandboxLogic {
public:
    explicit SandboxFighter(void* paramData) : SandboxLogic(paramData) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message != kMsg_GetCombatTarget) return SandboxLogic::HandleMessage(message, data);
        if (data == nullptr || gpAPIGameObj == nullptr) return 1;
        const GameObjHandle dummy = gpAPIGameObj->FindGameObjFromCRC(264, BUCRCGenerate("Dummy"));
        std::memcpy(data, &dummy, sizeof dummy);
        return 1;
    }
};

BaseObject* GLInstanciateSandboxFighter(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxFighter>(paramData, out1, out2, "SandboxFighter");
}

// The challenge manager's stand-in: publishes its handle where the challenge services post
// to, and answers every message with 1 (the trace shows what reaches it).
class SandboxChallengeManager : public BaseObject {
public:
    explicit SandboxChallengeManager(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&SandboxChallengeManager::Idle), nullptr, nullptr);
        SetNextState(0);
        if (gpAPIGameObj != nullptr)
            ChallengeManager::shChallengeManagerHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        // The data maps (the costume reward map among them) as the real manager reads them.
        ChallengeManager::LoadTables();
    }
    ~SandboxChallengeManager() override { ChallengeManager::shChallengeManagerHandle = kInvalidGameObjHandle; }
    int32_t HandleMessage(uint32_t, void*) override { return 1; }

private:
    void Idle(float) {}
};

}  // namespace

// The pause tests' menu bar (SandboxMenuBar.cpp).
BaseObject* GLInstanciateSandboxMenuBar(void* paramData, uint32_t* out1, uint32_t* out2);

namespace {

BaseObject* GLInstanciateSandboxChallengeManager(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxChallengeManager>(paramData, out1, out2, "SandboxChallengeManager");
}

// The picture-in-picture view base under its own name (level data places only its kinds), for
// the view's life cycle alone.
BaseObject* GLInstanciatePiPControl(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<PiPControl>(paramData, out1, out2, "PiPControl");
}

constexpr SandboxClass kClasses[] = {
    {"PiPControl", &GLInstanciatePiPControl},
    {"SandboxBusyHero", &GLInstanciateSandboxBusyHero},
    {"SandboxChallengeManager", &GLInstanciateSandboxChallengeManager},
    {"SandboxDecoy", &GLInstanciateSandboxDecoy},
    {"SandboxMenuBar", &GLInstanciateSandboxMenuBar},
    {"SandboxPassThrough", &GLInstanciateSandboxPassThrough},
    {"SandboxShielded", &GLInstanciateSandboxShielded},
    {"SandboxEcho", &GLInstanciateSandboxEcho},
    {"SandboxEvader", &GLInstanciateSandboxEvader},
    {"SandboxFreeHero", &GLInstanciateSandboxFreeHero},
    {"SandboxFighter", &GLInstanciateSandboxFighter},
    {"SandboxGameStateManager", &GLInstanciateSandboxGameStateManager},
    {"SandboxHudElement", &GLInstanciateSandboxHudElement},
    {"SandboxLogic", &GLInstanciateSandboxLogic},
    {"SandboxMasher", &GLInstanciateSandboxMasher},
    {"SandboxTargetProbe", &GLInstanciateSandboxTargetProbe},
    {"SandboxWebshotTarget", &GLInstanciateSandboxWebshotTarget},
    {"TestCamController", &GLInstanciateTestCamController},
};

}  // namespace

std::vector<uint8_t> CostumeRewardMapBlock() {
    tools::ParamBlockBuilder block(16);
    const std::vector<size_t> elements = block.List(12, uint32_t(std::size(kSandboxCostumeRewards)), 20);
    for (size_t i = 0; i < elements.size(); ++i) {
        block.U32(elements[i] + 12, kSandboxCostumeRewards[i][0]);
        block.U32(elements[i] + 16, kSandboxCostumeRewards[i][1]);
    }
    return block.Bytes();
}

void AddSandboxClassResources(const std::string& className, SpawnOptions& options) {
    if (options.resources) return;
    // The combo tracer's moveset.
    if (className == "ComboTrace") {
        options.resources = [](tools::PakWriter& w) {
            tools::WriteParamBlockLibrary(w, {{"TraceMoves", 0, tools::ComboMovesetBlock(tools::TraceMoves())}}, 7100);
        };
        return;
    }
    // The CEO boss's fight: every band of phase 0 Walk; phases 1 (0.6) and 2 (0.3) without band 3;
    // phase 2 zips.
    if (className == "CEO") {
        options.resources = [](tools::PakWriter& w) {
            tools::CEOTuning t = tools::DemoCEOTuning();
            for (size_t p = 0; p < t.phases.size(); ++p) {
                t.phases[p].bands = {{{9, 1.0f}}, {{9, 1.0f}}, {{9, 1.0f}}};
                if (p == 0) t.phases[p].bands.push_back({{9, 1.0f}});
            }
            // Phase 2: every pick and the pursuit a web zip (to the perch and the stomp).
            t.phases[2].bands = {{{6, 1.0f}}, {{6, 1.0f}}, {{6, 1.0f}}, {{6, 1.0f}}};
            t.phases[2].uiPursuitDecision = 6;
            tools::WriteParamBlockLibrary(w, {{"CEOFight", 0, tools::CEOFightBlock(t)}}, 7300);
        };
        return;
    }
    // The chip fight's boss: its tuning and decision blocks.
    if (className == "Dravex6") {
        options.resources = [](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, tools::Dravex6SandboxBlocks(), 7200); };
        return;
    }
    // The demo boss (tuning 0x0DD8A0E1): limits 4, 10 and 20 m; phase 0 close {Repel, Taunt},
    // the middle {Walk}, far {Run}; phase 1 close {20, an id without a state}; phase 2 close only
    // a weightless entry (nothing to draw).
    if (className == "DemoDravex") {
        options.resources = [](tools::PakWriter& w) {
            tools::DravexTuning t;
            t.lists[0][0] = {{10, 1.0f}, {17, 1.0f}};
            t.lists[0][1] = {{1, 1.0f}};
            t.lists[0][2] = {{2, 1.0f}};
            t.lists[0][3] = {{2, 1.0f}};
            t.lists[1][0] = {{20, 1.0f}};
            t.lists[2][0] = {{0, 0.0f}};
            tools::WriteParamBlockLibrary(w, {{"DemoDravexTuning", 0x0DD8A0E1u, tools::DravexTuningBlock(t)}}, 7200);
        };
        return;
    }
    // The main fight's boss: its demo tuning and decision blocks.
    if (className == "Dravex5") {
        options.resources = [](tools::PakWriter& w) {
            tools::WriteParamBlockLibrary(w, tools::Dravex5Blocks(tools::DemoDravex5Tuning(), "Dravex5"), 7200);
        };
        return;
    }
    // The demo enemy's hit data (a copy's block names it by its CRC, 0x4E110001): maximum health
    // 40, damage factors 1.5 and 0.33 for difficulties 0 and 1, a 2 s stun; the essence table
    // (class 1: three orbs of 1) and the action figures (index 2: unlock 2).
    if (className == "DemoEnemy") {
        options.resources = [](tools::PakWriter& w) {
            tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
            extra.U32(BaseEnemy::kOffExtraMaxHealth, 40);
            extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
            extra.F32(BaseEnemy::kOffExtraStunTime, 2.0f);
            const float factors[2] = {1.5f, 0.33f};
            const std::vector<size_t> f = extra.List(BaseEnemy::kOffExtraDamageFactors, 2, 16);
            for (size_t i = 0; i < f.size(); ++i) extra.F32(f[i] + 12, factors[i]);
            tools::ParamBlockBuilder essence(16);
            const std::vector<size_t> rec = essence.List(12, 1, 32);
            essence.U32(rec[0] + 12, 1);
            essence.U32(rec[0] + 16, 3);
            essence.U32(rec[0] + 20, 1);
            tools::ParamBlockBuilder figures(16);
            const std::vector<size_t> fig = figures.List(12, 3, 16);
            for (uint32_t i = 0; i < 3; ++i) figures.U32(fig[i] + 12, i == 2 ? 2 : BaseEnemy::kNoUnlock);
            tools::WriteParamBlockLibrary(w, {tools::OneBlockParamEntry("DemoEnemyExtra", 0x4E110001u, extra.Bytes()),
                                              tools::OneBlockParamEntry("EssenceTable", BaseEnemy::kEssenceTableCRC, essence.Bytes()),
                                              tools::OneBlockParamEntry("FigureTable", BaseEnemy::kFigureTableCRC, figures.Bytes())});
        };
        return;
    }
    if (className != "SandboxChallengeManager") return;
    options.resources = [](tools::PakWriter& w) {
        tools::WriteParamBlockLibrary(w, {{"CostumeRewardMap", 0xD90DF18Au, CostumeRewardMapBlock()}}, 7000);
    };
}

uint32_t RegisterSandboxClasses() {
    static bool registered = false;
    if (!registered) {
        for (const SandboxClass& c : kClasses) GLAddLogicClass(c.name, c.factory);
        registered = true;
    }
    return uint32_t(sizeof(kClasses) / sizeof(kClasses[0]));
}

}  // namespace sandbox
