// A human enemy copy on the logic sandbox, shared by the human enemy suites: its logic reached
// as the running instance, states forced, animation ends reported and trace lines counted. The
// suites spawn the enemy and their partners, then call Begin. Also the records these suites
// build: the enemy's block by class and a gun's parameter record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace humanrun {

// Words 1 to 7 after the size word: the enemy class, no body data, no extra data.
inline std::vector<uint8_t> HumanBlock(uint32_t enemyClass) {
    std::vector<uint8_t> b(28, 0);
    std::memcpy(&b[12], &enemyClass, 4);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(&b[16], &none, 4);
    std::memcpy(&b[24], &none, 4);
    return b;
}

// A gun's record (words 1 to 24): its interval (word 9), pool time (word 10), the default
// shooting bone and its bullet type; every other CRC none, no muzzle offset.
inline std::vector<uint8_t> GunBlock(float interval, float poolTime, uint32_t bulletType) {
    std::vector<uint8_t> b(96, 0);
    auto put = [&](uint32_t word, uint32_t v) { std::memcpy(&b[word * 4 - 4], &v, 4); };
    auto putf = [&](uint32_t word, float v) { std::memcpy(&b[word * 4 - 4], &v, 4); };
    for (uint32_t w = 3; w <= 24; ++w) put(w, 0xFFFFFFFFu);
    putf(9, interval);
    putf(10, poolTime);
    put(11, 255);
    put(12, bulletType);
    for (uint32_t w = 18; w <= 20; ++w) putf(w, 0.0f);
    return b;
}

struct HumanEnemyRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj enemy;
    explicit HumanEnemyRun(const char* name) : dir(name), sb(dir.Path()) {}
    // Animation lookups answer the CRC itself; the engine starts and the enemy updates every
    // frame (the distance reduction would skip some).
    void Begin() {
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != AnimationModule::kAnimResourceType) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        EXPECT_TRUE(sb.Start());
        sb.Step();
        As([](EnemyHuman&) { EnemyUtil::DisableUpdateFrequency(); });
    }
    EnemyHuman& Get() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        return *static_cast<EnemyHuman*>(o->GetLogicInstance()->GetLogicObj());
    }
    template <class F>
    void As(F fn) {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
        fn(Get());
        GLLogicMgrBC::PopLogicInstance();
    }
    // The same for an enemy of another class (T its logic class).
    template <class T, class F>
    void AsKind(F fn) {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
        fn(*static_cast<T*>(o->GetLogicInstance()->GetLogicObj()));
        GLLogicMgrBC::PopLogicInstance();
    }
    void GoTo(uint32_t state) {
        As([&](EnemyHuman& e) { e.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
        sb.Step();
    }
    // The animation of an entry ends (as its cue-end message would report it).
    void End(uint32_t entry) {
        As([&](EnemyHuman& e) { e.mKnowledgeBank.mhLastEndedAnim[0] = e.ResolveAnimSet(entry); });
        sb.Step();
    }
    uint32_t State() { return Get().GetCurrentState(BaseAI::kMainLayer); }
    size_t Count(const std::string& part) const { return CountAll({part.c_str()}); }
    // Trace lines holding every part.
    size_t CountAll(std::initializer_list<const char*> parts) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += HasAll(l, parts);
        return n;
    }
    // The frame of the first trace line holding every part (-1 none).
    int32_t FirstFrame(std::initializer_list<const char*> parts) const {
        for (const std::string& l : sb.Trace()) {
            if (HasAll(l, parts) && l.size() > 1 && l[0] == 'F') return int32_t(std::stol(l.substr(1)));
        }
        return -1;
    }

private:
    static bool HasAll(const std::string& l, std::initializer_list<const char*> parts) {
        for (const char* p : parts) {
            if (l.find(p) == std::string::npos) return false;
        }
        return true;
    }
};

}  // namespace humanrun
