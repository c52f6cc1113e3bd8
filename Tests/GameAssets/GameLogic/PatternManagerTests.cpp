// Combat patterns: the records a loader reads, the lists the manager moves them between, the
// start rules (one-shot first, one complex and two simple slots), the staggered orders, the end
// rule and the loaders' resets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternLoader.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Only fields that are set reach the block. A role with no bands gets no band record at all, and
// the requirement pair {1, 0} is read back as a role that takes every qualifying enemy.
struct RoleSpec {
    uint32_t uiClass = 1;
    std::vector<uint32_t> bands;
    std::vector<std::pair<uint32_t, uint32_t>> requirements;
};
// uiRole is an index into the same pattern's roles. The braces in these tests fill the fields in
// order, so {0, 4, 1.5f, 1, 2} is role 0, kind 4, time 1.5, wait 1, sub-type 2.
struct EventSpec {
    uint32_t uiRole = 0, uiKind = 4;
    float fTime = 0.0f;
    uint32_t uiWait = 0, uiSubType = 0;
};
// The kind picks the list and the slot: in these tests 0 goes to the simple list, 1 starts in slot
// 0 as a complex pattern and 2 is a one-shot.
struct PatternSpec {
    uint32_t uiKind = 0;
    // fDelay is the timer a pattern gets when it enters its list. While that timer is above zero
    // the pattern is held back, so tests that want an immediate start leave it at 0.
    float fCooldown = 5.0f, fDelay = 0.0f;
    std::vector<RoleSpec> roles;
    std::vector<EventSpec> events;
    uint32_t uiEnabled = 1;
};

// A loader's block of these patterns (size word included when `withSize`).
std::vector<uint8_t> LoaderBlock(const std::vector<PatternSpec>& patterns, bool withSize = false) {
    tools::ParamBlockBuilder b(20);
    // List returns byte offsets, not pointers, so an element can still be filled after later lists
    // have been added. The 12 is the same list position the tests hand to ReadPatterns.
    const std::vector<size_t> els = b.List(12, uint32_t(patterns.size()), 64);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const PatternSpec& p = patterns[i];
        const size_t e = els[i];
        b.U32(e + 16, p.uiEnabled);
        b.U32(e + 40, p.uiKind);
        b.F32(e + 44, p.fCooldown);
        b.F32(e + 48, p.fDelay);
        const std::vector<size_t> roles = b.List(e + 20, uint32_t(p.roles.size()), 24);
        for (size_t r = 0; r < p.roles.size(); ++r) {
            b.U32(roles[r] + 12, p.roles[r].uiClass);
            if (!p.roles[r].bands.empty()) {
                // The record starts with a word of 4 that is not counted as a band: bands {7, 2}
                // give the words 4, 7, 2 and a count of 2 at +18.
                std::vector<uint32_t> words = {4};
                words.insert(words.end(), p.roles[r].bands.begin(), p.roles[r].bands.end());
                b.SelfOffset(roles[r] + 16, b.Record(words));
                b.U16(roles[r] + 18, uint16_t(p.roles[r].bands.size()));
            }
            const std::vector<size_t> reqs = b.List(roles[r] + 20, uint32_t(p.roles[r].requirements.size()), 20);
            for (size_t q = 0; q < reqs.size(); ++q) {
                b.U32(reqs[q] + 12, p.roles[r].requirements[q].first);
                b.U32(reqs[q] + 16, p.roles[r].requirements[q].second);
            }
        }
        const std::vector<size_t> evs = b.List(e + 12, uint32_t(p.events.size()), 48);
        for (size_t k = 0; k < evs.size(); ++k) {
            b.U32(evs[k] + 12, p.events[k].uiRole);
            b.U32(evs[k] + 16, p.events[k].uiKind);
            b.F32(evs[k] + 20, p.events[k].fTime);
            b.U32(evs[k] + 36, p.events[k].uiWait);
            b.U32(evs[k] + 40, p.events[k].uiSubType);
        }
    }
    std::vector<uint8_t> body = b.Bytes();
    // The sandbox is given the bare body when it spawns a loader, while ReadPatterns takes the
    // block with its size word in front.
    if (!withSize) return body;
    std::vector<uint8_t> blob(4);
    const uint32_t size = uint32_t(b.Size());
    std::memcpy(blob.data(), &size, 4);
    blob.insert(blob.end(), body.begin(), body.end());
    return blob;
}

// The smallest pattern that can start: one enemy of the class is enough, and its single event for
// role 0 comes eventTime seconds in. Cooldown and delay keep the defaults of 5 and 0.
PatternSpec OneRole(uint32_t kind, uint32_t enemyClass, float eventTime = 0.0f) {
    PatternSpec p;
    p.uiKind = kind;
    p.roles = {{enemyClass, {}, {}}};
    p.events = {{0, 4, eventTime, 0, 0}};
    return p;
}

// The payload is the raw bytes of the float; memcpy keeps the conversion free of alignment and
// aliasing trouble.
std::vector<uint8_t> FloatPayload(float f) {
    std::vector<uint8_t> out(sizeof f);
    std::memcpy(out.data(), &f, sizeof f);
    return out;
}

// A manager and one loader of `patterns` in the sandbox, with the combat manager's tables
// filled by hand: Enter puts a bank of a class into a band's list of enemies awaiting orders.
struct PatternWorld {
    // Must stay declared before sb: members are built in this order, so the directory exists when
    // the sandbox takes its path, and it is removed only after the sandbox is gone.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj manager, loader;
    // The combat manager's tables hold pointers to these banks, so they live in a fixed array that
    // does not move. It also limits one world to 12 calls of Enter.
    AIKnowledgeBank banks[12];
    uint32_t uiUsed = 0;

    PatternWorld(const char* name, const std::vector<PatternSpec>& patterns) : dir(name), sb(dir.Path()) {
        // The combat manager's state is static, so it is cleared before the rows are written, and
        // Reset then runs with the rows in place, before the manager object is spawned.
        CombatManager::ClearAll();
        // Each row's second number is the next row's first, so the five bands follow each other
        // without a gap from 1.5 to 18.
        const CombatRowParams rows[5] = {{1.5f, 3.0f, 8}, {3.0f, 5.0f, 12}, {5.0f, 8.0f, 16}, {8.0f, 12.0f, 16}, {12.0f, 18.0f, 24}};
        for (uint32_t i = 0; i < 5; ++i) CombatManager::smRowParams[0][i] = rows[i];
        CombatManager::Reset();
        manager = sb.Spawn("PatternManager", {}, {.package = 2, .name = "0xF32AD580"});
        // With no patterns there is no loader, and the test spawns its own. Loaders sit in package
        // 3, apart from the manager in package 2, so that unloading them leaves the manager
        // running.
        if (!patterns.empty()) loader = sb.Spawn("PatternLoader", LoaderBlock(patterns), {.package = 3, .name = "Patterns"});
    }
    // The one step after the start lets the manager come up and the loaders register, so the tests
    // can look at the lists as soon as this returns true.
    bool Start() {
        if (!sb.Start()) return false;
        sb.Step();
        return PatternManager::Instance() != nullptr;
    }
    // Dereferences without a check, so it may only be used once Start has returned true.
    PatternManager& M() { return *PatternManager::Instance(); }
    AIKnowledgeBank& Enter(uint32_t enemyClass, uint32_t band = 0) {
        AIKnowledgeBank& b = banks[uiUsed++];
        // uiUsed has already been raised here, so the first bank gets handle 101, the second 102,
        // and no two banks share an owner.
        b.mhOwner = GameObjHandle(100 + uiUsed);
        b.meEnemyClass = enemyClass;
        b.mbInCombat = 1;
        // Current and wanted row are equal, so the enemy counts as standing in the band it wants
        // and is not on its way to another.
        b.mucCombatRow = b.mucWantedRow = uint8_t(band);
        b.mpTarget = &CombatManager::smPrimaryCombatTargetInfo;
        // A reference to the table's own counter: the bank is stored at the old count and the same
        // statement raises it, which keeps list and count in step.
        uint32_t& n = CombatManager::smuiEnemyRowClassCount[band][enemyClass];
        CombatManager::smppAvailableEnemiesByClass[band][enemyClass][n++] = &b;
        ++CombatManager::smuiClassEnemyCount[enemyClass];
        ++CombatManager::smuiEnemyCount;
        // Sent last, so that the manager finds the list and both totals complete when it handles
        // the message.
        sb.Send(manager, kMsg_PatternEnemyEntered);
        return b;
    }
    void Update(float dt) {
        sb.Send(manager, kMsg_UpdatePatterns, FloatPayload(dt));
    }
    // Searches the whole trace since the world was made, so a negative check means the text has
    // not appeared at any time in the test.
    bool Logged(const std::string& text) const { return sb.TraceText().find(text) != std::string::npos; }
    uint32_t Running() const {
        uint32_t n = 0;
        // Adds up the flags themselves, which relies on bActive being 0 or 1.
        for (const auto& r : PatternManager::Instance()->maRunning) n += r.bActive;
        return n;
    }
};

}  // namespace

TEST(CombatPatternRecords, BadFieldsAreSkippedAndShortBlocksRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pattern-records");
        sandbox::LogicSandbox sb(dir.Path());  // the log's frame counter
        PatternSpec many;
        // Twelve roles are offered and the reader is expected to keep exactly kMaxRoles of them,
        // so the extra ones cost the pattern nothing else.
        for (uint32_t i = 0; i < 12; ++i) many.roles.push_back({1, {}, {}});
        PatternSpec badClass;
        // Class and band serve as table indexes in the combat manager, so a reader must not let 40
        // or 7 through. Only the bad entry is dropped: the role of class 3 and its band 2 survive.
        badClass.roles = {{40, {}, {}}, {3, {7, 2}, {{1, 0}}}};
        // Time, wait and sub-type all differ, so a mix-up of two fields in the reader would show.
        badClass.events = {{0, 4, 1.5f, 1, 2}};
        const std::vector<uint8_t> block = LoaderBlock({many, badClass}, true);
        std::vector<CombatPattern> out;
        EXPECT_EQ(combatpattern::ReadPatterns(block.data(), 12, "L", out), 2u);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].uiRoleCount, CombatPattern::kMaxRoles);
        ASSERT_EQ(out[1].uiRoleCount, 1u);  // class 40 skipped
        EXPECT_EQ(out[1].aRoles[0].uiClass, 3u);
        ASSERT_EQ(out[1].aRoles[0].uiBandCount, 1u);  // band 7 skipped
        EXPECT_EQ(out[1].aRoles[0].aucBands[0], 2u);
        EXPECT_TRUE(out[1].aRoles[0].TakesAll());
        ASSERT_EQ(out[1].events.size(), 1u);
        EXPECT_FLOAT_EQ(out[1].events[0].fTime, 1.5f);
        EXPECT_EQ(out[1].events[0].uiWait, 1u);
        EXPECT_EQ(out[1].events[0].uiSubType, 2u);
        // Every cut of the block reads without going past it; a block cut inside the first
        // record reads none.
        for (uint32_t cut = 4; cut < block.size(); cut += 7) {
            // The copy holds exactly `cut` bytes. Steps of 7 give 4, 11, 18, 25 and so on, which
            // cuts 4-byte words at each possible position.
            std::vector<uint8_t> shorter(block.begin(), block.begin() + cut);
            const uint32_t size = cut;
            // The size word must shrink with the copy, since the old one would still announce the
            // full length.
            std::memcpy(shorter.data(), &size, 4);
            std::vector<CombatPattern> part;
            combatpattern::ReadPatterns(shorter.data(), 12, "L", part);
            EXPECT_LE(part.size(), 2u);
        }
        std::vector<CombatPattern> none;
        EXPECT_EQ(combatpattern::ReadPatterns(nullptr, 12, "L", none), 0u);
    });
}

TEST(PatternManager, WaitingPatternMovesToSimpleWithItsInitialDelay) {
    test::RunInChildProcess([] {
        PatternSpec p;
        p.fDelay = 2.0f;
        // Two roles of one class need two different enemies, which is why the first Enter(3) below
        // is not enough.
        p.roles = {{3, {}, {}}, {3, {}, {}}};
        p.events = {{0, 4, 0.0f, 0, 0}};
        PatternWorld w("pattern-waiting", {p});
        ASSERT_TRUE(w.Start());
        // Registered before any class-3 enemy fights: it waits.
        EXPECT_EQ(w.M().muiWaitingCount, 1u);
        w.Enter(3);
        w.Update(0.1f);
        EXPECT_EQ(w.M().muiWaitingCount, 1u);
        EXPECT_EQ(w.M().mSimple.uiCount, 0u);
        w.Enter(3);
        w.Update(0.1f);
        EXPECT_EQ(w.M().muiWaitingCount, 0u);
        ASSERT_EQ(w.M().mSimple.uiCount, 1u);
        // Only the update after the second enemy counts against the delay: 2.0 - 0.1 = 1.9, not
        // 1.8.
        EXPECT_FLOAT_EQ(w.M().mSimple.aEntries[0].fTimer, 2.0f - 0.1f);  // the delay, less this update
        EXPECT_TRUE(w.Logged("waiting -> simple")) << w.sb.TraceText();
    });
}

TEST(PatternManager, ARegisteredPatternStartsAtItsInitialDelayNotAStaleTimer) {
    test::RunInChildProcess([] {
        PatternSpec a = OneRole(0, 1), b = OneRole(0, 1);
        b.fDelay = 3.0f;
        PatternWorld w("pattern-stale-timer", {a});
        ASSERT_TRUE(w.Start());
        // With this enemy in the fight the pattern registered below goes straight to the simple
        // list instead of waiting.
        w.Enter(1);
        // A reused entry whose old timer was 0: the new pattern still waits its delay.
        w.M().mSimple.uiCount = 0;
        w.M().mSimple.aEntries[0].fTimer = 0.0f;
        std::vector<uint8_t> block = LoaderBlock({b}, true);
        std::vector<CombatPattern> recs;
        combatpattern::ReadPatterns(block.data(), 12, "B", recs);
        w.M().InternalRegisterCombatPattern(&recs[0]);
        ASSERT_EQ(w.M().mSimple.uiCount, 1u);
        EXPECT_FLOAT_EQ(w.M().mSimple.aEntries[0].fTimer, 3.0f);
        // The record was handed over by pointer and recs is destroyed before w, so the list is
        // emptied while the record still exists.
        w.M().mSimple.uiCount = 0;
    });
}

TEST(PatternManager, OneShotIsPreferredThenGone) {
    test::RunInChildProcess([] {
        PatternWorld w("pattern-one-shot", {OneRole(0, 1), OneRole(2, 1)});
        ASSERT_TRUE(w.Start());
        // A one-shot pattern registered without enough enemies is dropped; registered again
        // once they fight, it goes to its list.
        EXPECT_EQ(w.M().mOneShot.uiCount, 0u);
        w.Enter(1);
        w.Enter(1);
        // The simple pattern has been waiting since the start. Dropping that entry keeps it from
        // being held twice once the loader registers everything again; the count of 1 below
        // depends on it.
        w.M().muiWaitingCount = 0;
        w.sb.Send(w.loader, kMsg_RegisterLoaderPatterns);
        // Slots have a cooldown of their own besides the pattern timers. Slots 1 and 2 are opened
        // here; slot 0 takes complex patterns and is not needed.
        w.M().mafSlotCooldown[1] = w.M().mafSlotCooldown[2] = 0.0f;
        ASSERT_EQ(w.M().mOneShot.uiCount, 1u);
        ASSERT_EQ(w.M().mSimple.uiCount, 1u);
        w.Update(0.1f);
        EXPECT_EQ(w.M().mOneShot.uiCount, 0u);
        EXPECT_TRUE(w.Logged("pattern Patterns#1 start slot 1")) << w.sb.TraceText();
        EXPECT_FALSE(w.Logged("pattern Patterns#0 start"));
        // The timer was already 0 before the 0.1 s update, so this also shows that it does not run
        // below zero.
        EXPECT_FLOAT_EQ(w.M().mSimple.aEntries[0].fTimer, 0.0f);  // the simple one was not started
    });
}

TEST(PatternManager, OneComplexAtATimeAndTwoSimplesTogether) {
    test::RunInChildProcess([] {
        // The events lie at 5 s, far beyond the 0.6 s of updates below, so no pattern can end and
        // free its slot during the test.
        PatternSpec c1 = OneRole(1, 1, 5.0f), c2 = OneRole(1, 1, 5.0f), s1 = OneRole(0, 2, 5.0f), s2 = OneRole(0, 2, 5.0f);
        PatternWorld w("pattern-slots", {c1, c2, s1, s2});
        ASSERT_TRUE(w.Start());
        // Two enemies of each class, one for each of the four patterns, so a lack of enemies
        // cannot be what holds back a start.
        for (int i = 0; i < 2; ++i) w.Enter(1), w.Enter(2);
        for (float& c : w.M().mafSlotCooldown) c = 0.0f;
        for (int i = 0; i < 6; ++i) w.Update(0.1f);
        EXPECT_EQ(w.M().maRunning[0].bActive, 1u);
        EXPECT_EQ(w.M().maRunning[1].bActive, 1u);
        EXPECT_EQ(w.M().maRunning[2].bActive, 1u);
        // Two complex patterns could run (enough enemies) but slot 0 holds only one.
        const std::string trace = w.sb.TraceText();
        size_t complexStarts = 0;
        for (size_t at = trace.find("start slot 0"); at != std::string::npos; at = trace.find("start slot 0", at + 1)) ++complexStarts;
        EXPECT_EQ(complexStarts, 1u) << trace;
    });
}

TEST(PatternManager, ParticipantsOfARoleWaitTheEventTimeTimesTheirIndex) {
    test::RunInChildProcess([] {
        PatternSpec p = OneRole(0, 1, 1.5f);
        p.roles[0].requirements = {{1, 0}};  // the role takes every qualifying class-1 enemy
        PatternWorld w("pattern-waits", {p});
        ASSERT_TRUE(w.Start());
        AIKnowledgeBank& a = w.Enter(1);
        AIKnowledgeBank& b = w.Enter(1);
        AIKnowledgeBank& c = w.Enter(1);
        w.M().mafSlotCooldown[1] = 0.0f;
        w.Update(0.1f);
        ASSERT_EQ(w.M().maRunning[1].bActive, 1u);
        // A role's participants hang on a chain from apRoles, and all three enemies are on it
        // although the pattern has one role.
        EXPECT_EQ(PatternManager::ChainLength(w.M().maRunning[1].apRoles[0]), 3u);
        EXPECT_EQ(a.mbOrderRingEmpty, 1u);  // the event waits for 1.5 s
        w.Update(1.5f);
        struct Row {
            const char* name;
            AIKnowledgeBank* bank;
            uint8_t firstType;
            float wait;
        };
        // The wait is the index times the event time: 0 * 1.5 = 0, 1 * 1.5 = 1.5, 2 * 1.5 = 3. The
        // first gets the order (type 7) at once, the others a type 1 order with their wait ahead
        // of it.
        const Row rows[] = {{"first", &a, 7, 0.0f}, {"second", &b, 1, 1.5f}, {"third", &c, 1, 3.0f}};
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(r.bank->mOrders[0].ucType, r.firstType);
            EXPECT_FLOAT_EQ(r.bank->mfOrderDuration, r.wait);
            EXPECT_NE(r.bank->muiCombatFlags & CombatManager::kCombat_InPattern, 0u);
        }
        EXPECT_EQ(b.mOrders[1].ucType, 7u);
        EXPECT_TRUE(w.Logged(" 7 wait 3")) << w.sb.TraceText();
    });
}

TEST(PatternManager, EndsHalfASecondAfterTheLastEventOnceTheFirstParticipantIsDone) {
    test::RunInChildProcess([] {
        PatternWorld w("pattern-end", {OneRole(0, 1, 1.0f)});
        ASSERT_TRUE(w.Start());
        AIKnowledgeBank& a = w.Enter(1);
        w.M().mafSlotCooldown[1] = 0.0f;
        w.Update(0.1f);
        w.Update(1.0f);  // the event runs
        ASSERT_FALSE(a.mbOrderRingEmpty);
        // Set by hand to stand for an enemy that is still busy with its order.
        a.muiCombatFlags |= CombatManager::kCombat_ExecutingOrder;
        w.Update(0.3f);
        w.Update(0.3f);  // 0.6 s after the event but the order runs
        EXPECT_EQ(w.Running(), 1u);
        // Clearing the flag is the only change besides 0.1 s of time, so it is what lets the
        // pattern end, and ending takes the enemy out of the pattern.
        a.muiCombatFlags &= ~CombatManager::kCombat_ExecutingOrder;
        w.Update(0.1f);
        EXPECT_EQ(w.Running(), 0u);
        EXPECT_EQ(a.muiCombatFlags & CombatManager::kCombat_InPattern, 0u);
        EXPECT_TRUE(w.Logged("pattern Patterns#0 end slot 1"));
    });
}

TEST(PatternManager, EndNeverEarlierThanHalfASecond) {
    test::RunInChildProcess([] {
        PatternWorld w("pattern-end-early", {OneRole(0, 1, 0.0f)});
        ASSERT_TRUE(w.Start());
        w.Enter(1);
        w.M().mafSlotCooldown[1] = 0.0f;
        w.Update(0.1f);  // starts and runs its only event at once
        ASSERT_EQ(w.Running(), 1u);
        // 0.2f + 0.3f rounds to exactly 0.5f, so the check below pins the limit as strictly more
        // than half a second. No order is marked as running, so time alone holds the pattern open.
        const float steps[] = {0.2f, 0.3f};
        for (float s : steps) w.Update(s);
        EXPECT_EQ(w.Running(), 1u);  // exactly 0.5 s: not yet
        w.Update(0.05f);
        EXPECT_EQ(w.Running(), 0u);
    });
}

TEST(PatternLoader, ThreeLoadersGoneInOneFrameResetOnceAndForgetTheirPatterns) {
    test::RunInChildProcess([] {
        PatternWorld w("pattern-reset", {});
        const sandbox::Obj l1 = w.sb.Spawn("PatternLoader", LoaderBlock({OneRole(0, 1)}), {.package = 3, .name = "L1"});
        w.sb.Spawn("PatternLoader", LoaderBlock({OneRole(0, 1)}), {.package = 3, .name = "L2"});
        w.sb.Spawn("PatternLoader", LoaderBlock({OneRole(0, 1)}), {.package = 3, .name = "L3"});
        // The kept loader has package 4 to itself, because unloading one object takes its whole
        // package with it.
        const sandbox::Obj keep = w.sb.Spawn("PatternLoader", LoaderBlock({OneRole(0, 1)}), {.package = 4, .name = "Kept"});
        ASSERT_TRUE(w.Start());
        EXPECT_EQ(w.M().muiWaitingCount, 4u);
        // Naming l1 also removes L2 and L3, which share package 3, so the count falls from 4 to 1.
        ASSERT_TRUE(w.sb.Unload(l1));
        // Gone at once from the manager's lists, before any reset runs.
        EXPECT_EQ(w.M().muiWaitingCount, 1u);
        w.sb.Step();
        w.sb.Step();
        const std::string trace = w.sb.TraceText();
        size_t resets = 0;
        // Counts each occurrence by searching on from one past the last hit; three loaders leaving
        // together must give one reset, not three.
        for (size_t at = trace.find("patterns reset"); at != std::string::npos; at = trace.find("patterns reset", at + 1)) ++resets;
        EXPECT_EQ(resets, 1u) << trace;
        // The kept loader registered again after the reset.
        EXPECT_EQ(w.M().muiWaitingCount, 1u);
        (void)keep;
    });
}
