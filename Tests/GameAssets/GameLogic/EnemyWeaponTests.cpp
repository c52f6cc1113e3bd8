// The enemies' weapons on the logic sandbox: contacts (the owner never, the hero after his throw
// never, the former owner then yes; mode 3 after each hit; the one-shot cue as the first blow
// lands), a contact after the owner has gone,
// the spin of a throw, the fade's kill after a hero's throw (and none after a plain drop), modes
// and stops out of range, hit collision ignored while thrown and switched off on the weapon's own
// primitive, and an effects record of the wrong size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyBaseWeapon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Puts one enemy weapon, "Club", into a logic sandbox, drives it by messages and judges it by the
// trace lines and engine calls that the sandbox records. The helpers here build the raw bytes of
// parameter blocks, effects records and messages; WeaponRun uses them to spawn the weapon, start
// the sandbox and hand over an owner and a hit source. A test then sends contacts, throws, drops
// and modes and compares counts, which add up from the start of the run. Only the spin test does
// without a sandbox, as it calls a static function.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    // The value goes over as its raw memory, so T has to be trivially copyable. For a pointer only
    // the address is copied, and what it points to must outlive the message.
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

std::vector<uint8_t> U32(uint32_t v) { return Bytes(v); }

// A club: its primitive (found at index 2 when asked), a drop cue, an effects record and its
// one-shot cue.
std::vector<uint8_t> WeaponBlock(uint32_t fxCRC, uint32_t onceCue) {
    // Word 0 is not in the vector, so word w starts at byte w * 4 - 4: word 3 at byte 8, and word
    // 10 at byte 36, which fills the 40 bytes exactly. A higher word would write past the end.
    std::vector<uint8_t> b(40, 0);  // words 1 to 10
    auto put = [&](uint32_t word, uint32_t v) { std::memcpy(&b[word * 4 - 4], &v, 4); };
    put(3, BUCRCGenerate("ClubBone"));
    put(5, BUCRCGenerate("ClubPrim"));
    put(7, 0xFFFFFFFFu);
    // The CRC of the effects record's name, by which the block refers to the entry that WeaponRun
    // writes into the package.
    put(8, fxCRC);
    put(9, onceCue);
    put(10, 0xFFFFFFFFu);
    return b;
}

// An effects record of `size` bytes (76 is the valid one).
std::vector<uint8_t> FXRecord(uint32_t size) {
    // Offsets count from a leading word that is not in the vector, hence size - 4 here and off - 4
    // below. A size under 4 would wrap around, as it is unsigned.
    std::vector<uint8_t> b(size - 4, 0);
    // Fills the 14 words from 0x0C to 0x40 with values that tell their offset, 0x100C to 0x1040.
    // The last one ends at byte 68, so records of 75 and 76 bytes get the same words and differ in
    // length alone.
    for (uint32_t off = 0x0C; off + 4 <= size && off < 0x44; off += 4) {
        const uint32_t v = 0x1000u + off;
        std::memcpy(&b[off - 4], &v, 4);
    }
    return b;
}

// One sandbox run with the weapon and two helper objects, "Owner" and "Hero". dir stands before sb
// because sb is built from its path and must be destroyed first.
struct WeaponRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj weapon;
    // ownerHelper keeps the address of this member, and the weapon is sent the address of
    // ownerHelper, so a WeaponRun has to stay where it was built and must not be copied.
    HitDefinition def;
    HitHelper<5> ownerHelper;
    explicit WeaponRun(const char* name, uint32_t fxSize = 76, uint32_t onceCue = 0xFFFFFFFFu) : dir(name), sb(dir.Path()) {
        sandbox::SpawnOptions o{.package = 2, .name = "Club"};
        const uint32_t fxCRC = BUCRCGenerate("ClubFX");
        // fxSize is captured by value, so the callback does not depend on this constructor's
        // parameter still being alive when it runs.
        o.resources = [fxSize](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, {{"ClubFX", 0, FXRecord(fxSize)}}, 900); };
        weapon = sb.Spawn("EnemyMeleeWeapon", WeaponBlock(fxCRC, onceCue), o);
        for (const char* n : {"Owner", "Hero"}) sb.SpawnHelper(n, 2);
        // Stands in for the physics lookup: the CRC of "ClubPrim", the last argument, gives index
        // 2 and any other gives -1. The modes test recognises the weapon's own primitive by this
        // 2.
        sb.Answer("APIPhysic.ColPrimFindIndexFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(uint32_t(c.values.back().i) == BUCRCGenerate("ClubPrim") ? 2 : -1);
        });
        sb.Answer("API3dObj.FindMaterialIndexFromCRC", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(0); });
        // Hands the CRC back as the handle, so that different animation names get different
        // handles without any real material data.
        sb.Answer("API3dObj.FindMaterialAnimHandleFromCRC",
                  [](const sandbox::Call& c) -> std::optional<sandbox::Value> { return sandbox::Value::Int(c.values.back().i); });
        // EXPECT and not ASSERT, since gtest's fatal checks return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(sb.Start());
        // Both helpers join the hittable group, so a missing hit in a test comes from the weapon's
        // rules and not from a target that cannot be hit.
        for (const char* n : {"Owner", "Hero"}) gpAPIGameObj->AddGroupMask(H(n), nullptr, HitHelperBase::kHittableGroup);
        sb.Step();
        def.uiType = 2;
        def.uiDamage = 10;
        ownerHelper.mhOwner = H("Owner");
        ownerHelper.mpCurrentDef = &def;
        EnemyWeaponData data;
        data.hOwner = H("Owner");
        sb.Send(weapon, kMsg_SetWeaponData, Bytes(data));
        // Converted to the base pointer before its bytes are taken. Bytes(&ownerHelper) would copy
        // a pointer of the derived type, which need not hold the same address as its base.
        HitHelperBase* parent = &ownerHelper;
        sb.Send(weapon, kMsg_SetWeaponHitSource, Bytes(parent));
        sb.Step();
    }
    uint32_t H(const char* name) { return sb.Handle(sb.Find(name)); }
    // Reports a touch by sending the weapon message 7 directly; only the other object is filled
    // in, so no real collision has to be staged.
    void Contact(const char* with) {
        PhysicPrimCollision_MsgData c;
        c.hOther = H(with);
        sb.Send(weapon, 7, Bytes(c));
    }
    // Writes a throw record by byte offset: the direction at 12, the thrower's handle at 108 (word
    // 27) and the strength at 112 (word 28). All else stays zero, and kWireSize must cover at
    // least 116 bytes.
    void Throw(const char* by) {
        std::vector<uint8_t> t(WebThrowData::kWireSize, 0);
        const uint32_t h = H(by);
        const float strength = 10.0f, dir[3] = {0.0f, 0.0f, 1.0f};
        std::memcpy(&t[12], dir, 12);
        std::memcpy(&t[27 * 4], &h, 4);
        std::memcpy(&t[28 * 4], &strength, 4);
        sb.Send(weapon, kMsg_ThrowObject, t);
    }
    // Counts the trace lines that contain the text, each line once however often it occurs there.
    // The trace runs from the start of the sandbox, so a count that stays the same means that
    // nothing new happened.
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos;
        return n;
    }
    // Compares only the last two arguments, index and flags, whatever comes before them. Calls
    // with fewer than two values are passed over before they are indexed.
    size_t Calls(const char* key, uint32_t index, uint32_t flags) {
        size_t n = 0;
        for (const sandbox::Call& c : sb.Calls(key)) {
            const size_t k = c.values.size();
            n += k >= 2 && uint32_t(c.values[k - 2].i) == index && uint32_t(c.values[k - 1].i) == flags;
        }
        return n;
    }
};

}  // namespace

// The spin keeps its axis and gets length 50: (3, 4, 0) has length 5, is scaled by 10 and gives
// (30, 40, 0). A squared length of 0.0003 counts as no spin, one of 1 as a spin.
TEST(EnemyWeapon, AThrowSpinsAtExactlyFiftyAboutItsAxisOrNotAtAll) {
    struct Case {
        BUVector3 w;
        bool spins;
        BUVector3 out;
    };
    const Case rows[] = {
        {{0.0f, 0.0f, 0.0f}, false, {}},
        {{0.01f, 0.01f, 0.01f}, false, {}},  // |w|² 0.0003
        {{1.0f, 0.0f, 0.0f}, true, {50.0f, 0.0f, 0.0f}},
        {{3.0f, 4.0f, 0.0f}, true, {30.0f, 40.0f, 0.0f}},
        {{0.0f, -200.0f, 0.0f}, true, {0.0f, -50.0f, 0.0f}},
    };
    for (const Case& c : rows) {
        // Starts at 9, which no row expects, so a component left unwritten shows up.
        BUVector3 out(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(EnemyBaseWeapon::ThrowSpin(c.w, &out), c.spins);
        if (!c.spins) continue;
        EXPECT_NEAR(out.x, c.out.x, 1e-4f);
        EXPECT_NEAR(out.y, c.out.y, 1e-4f);
        EXPECT_NEAR(out.z, c.out.z, 1e-4f);
    }
}

TEST(EnemyWeaponSandbox, ContactsHitAllButTheOwnerAndAfterAHeroThrowTheFormerOwner) {
    test::RunInChildProcess([] {
        WeaponRun run("enemy-weapon-contacts");
        EXPECT_EQ(run.Count("Club data owner Owner"), 1u) << run.sb.TraceText();
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        EXPECT_EQ(run.Count("Club hitcols on"), 1u);
        run.Contact("Owner");
        // A touch by the owner leaves neither a hit nor the mode message that follows a hit.
        EXPECT_EQ(run.Count("kMsg_HitData -> Owner"), 0u);
        EXPECT_EQ(run.Count("kMsg_WeaponMode -> Club"), 0u);
        run.Contact("Hero");
        EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("kMsg_WeaponMode -> Club"), 1u);
        // The hero pulls it away and throws it: he is its owner now.
        run.Throw("Hero");
        EXPECT_EQ(run.Count("Club thrown by Hero"), 1u);
        run.Contact("Hero");
        // Still 1, the hit from before the throw: as the new owner the hero is spared.
        EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), 1u);
        run.Contact("Owner");
        EXPECT_EQ(run.Count("kMsg_HitData -> Owner"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("kMsg_WeaponMode -> Club"), 2u);
    });
}

TEST(EnemyWeaponSandbox, TheOneShotCuePlaysAsTheFirstBlowLandsAndNeverAgain) {
    test::RunInChildProcess([] {
        WeaponRun run("enemy-weapon-once-cue", 76, BUCRCGenerate("ClubThud"));
        // The cue's number is needed below, because the recorded play calls are searched for it as
        // text.
        const uint32_t cue = run.sb.World().SetCue("ClubThud", 0.3f);
        const auto thuds = [&] {
            size_t n = 0;
            for (const sandbox::Call& c : run.sb.Calls("APIAudio.PlayCueEx")) n += c.args.find(std::to_string(cue)) != std::string::npos;
            return n;
        };
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        // The owner is never hit: no blow, no cue.
        run.Contact("Owner");
        EXPECT_EQ(thuds(), 0u);
        run.Contact("Hero");
        EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), 1u);
        EXPECT_EQ(thuds(), 1u) << run.sb.TraceText();
        // The same swing touching him again lands nothing; a second swing lands, silently.
        run.Contact("Hero");
        // Switching the hit collision on again starts a new swing, in which the same object can be
        // hit once more: two hits in all, but still one cue.
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        run.Contact("Hero");
        EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), 2u);
        EXPECT_EQ(thuds(), 1u);
    });
}

TEST(EnemyWeaponSandbox, AfterItsOwnerIsKilledMidSwingTheWeaponHitsNothingThroughIt) {
    test::RunInChildProcess([] {
        WeaponRun run("enemy-weapon-owner-gone");
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        // The helper behind the hit source is a member of run and outlives the owner object. The
        // test therefore shows the weapon letting go of it by itself, with one trace line.
        gpAPIGameObj->KillWithChildren(run.H("Owner"), nullptr);
        run.sb.Step();
        run.Contact("Hero");
        EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), 0u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("Club owner gone: hit source dropped"), 1u);
    });
}

TEST(EnemyWeaponSandbox, AHeroThrowFadesOutAndKillsItLittleMoreThanSixAndAHalfSecondsAfterTheLanding) {
    for (bool hero : {true, false}) {
        SCOPED_TRACE(hero ? "thrown by the hero" : "dropped only");
        test::RunInChildProcess([hero] {
            WeaponRun run("enemy-weapon-fade");
            run.sb.Send(run.weapon, kMsg_DropWeapon);
            run.sb.Step();
            if (hero) run.Throw("Hero");
            run.sb.Send(run.weapon, 32, std::vector<uint8_t>(16, 0));
            // Taken before the loop, because the weapon may be gone by the time its handle is
            // asked about.
            const uint32_t h = run.sb.Handle(run.weapon);
            // About 30 frames a second: 5 s visible, then 1.5 s of fading (in the engine's own
            // frame times, which the ratio of the two waits keeps out of the check).
            int frames = 0, fadeAt = -1;
            // The limit of 260 lies well beyond the 205 frames allowed for the kill, so reaching
            // it shows that a weapon merely dropped stays.
            while (frames < 260 && !gpAPIGameObj->IsKilled(h, nullptr)) {
                run.sb.Step(1.0f / 30.0f);
                ++frames;
                if (fadeAt < 0 && run.Count("Club fade") == 1) fadeAt = frames;
            }
            if (hero) {
                // Also guards the division below; a fatal check leaves only this lambda.
                ASSERT_GT(fadeAt, 0) << run.sb.TraceText();
                // 6.5 s at 30 frames a second are 195 frames, with 10 allowed either way.
                EXPECT_GE(frames, 185);
                EXPECT_LE(frames, 205);
                // 1.5 s of fading after 5 s of waiting is 0.3, for example 45 frames after 150.
                const double ratio = double(frames - fadeAt) / double(fadeAt);
                EXPECT_GT(ratio, 0.29);
                EXPECT_LT(ratio, 0.32);
            } else {
                EXPECT_EQ(frames, 260);
            }
            EXPECT_EQ(run.Count("Club fade"), hero ? 1u : 0u);
        });
    }
}

TEST(EnemyWeaponSandbox, ModesAndStopsOutOfRangeHitColsWhileThrownAndTheOwnPrimitiveSwitchedOff) {
    test::RunInChildProcess([] {
        WeaponRun run("enemy-weapon-modes");
        for (uint32_t m : {0u, 3u, 4u, 5u, 9u}) run.sb.Send(run.weapon, kMsg_WeaponMode, U32(m));
        for (uint32_t m : {0u, 3u, 4u}) EXPECT_EQ(run.Count("Club mode " + std::to_string(m)), 1u) << m;
        for (uint32_t m : {5u, 9u}) EXPECT_EQ(run.Count("Club mode " + std::to_string(m)), 0u) << m;
        // The modes sent above may have played and stopped animations already, so the checks below
        // compare with these counts.
        const size_t stops = run.sb.Calls("API3dObj.MaterialAnimStop").size();
        const size_t plays = run.sb.Calls("API3dObj.MaterialAnimPlay").size();
        // Mode 4 can be set but has no stop, and 7 is out of range: neither message may touch an
        // animation.
        run.sb.Send(run.weapon, kMsg_WeaponModeStop, U32(4));
        run.sb.Send(run.weapon, kMsg_WeaponModeStop, U32(7));
        EXPECT_EQ(run.sb.Calls("API3dObj.MaterialAnimStop").size(), stops);
        EXPECT_EQ(run.sb.Calls("API3dObj.MaterialAnimPlay").size(), plays);
        run.sb.Send(run.weapon, kMsg_WeaponModeStop, U32(0));
        EXPECT_EQ(run.sb.Calls("API3dObj.MaterialAnimStop").size(), stops + 1);
        // Stopping mode 3 shows as one more play, whereas stopping mode 0 shows as one more stop.
        run.sb.Send(run.weapon, kMsg_WeaponModeStop, U32(3));
        EXPECT_EQ(run.sb.Calls("API3dObj.MaterialAnimPlay").size(), plays + 1);

        // Switched off, the hit flag leaves the weapon's own primitive (2) as well as primitive 0.
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        EXPECT_EQ(run.Calls("APIPhysic.ColPrimCollisionFlagsObjAdd", 2, 0x40), 1u);
        run.sb.Send(run.weapon, kMsg_DeactivateWeaponCol);
        EXPECT_EQ(run.Calls("APIPhysic.ColPrimCollisionFlagsObjRemove", 2, 0x40), 1u);
        EXPECT_EQ(run.Calls("APIPhysic.ColPrimCollisionFlagsObjRemove", 0, 0x40), 1u);
        // While thrown the hit collision is left as it is.
        run.sb.Send(run.weapon, kMsg_DropWeapon);
        run.sb.Step();
        run.sb.Send(run.weapon, kMsg_ActivateWeaponCol);
        // Still 1 from the first activation, so the second one was ignored.
        EXPECT_EQ(run.Count("Club hitcols on"), 1u);
    });
}

TEST(EnemyWeaponSandbox, AnEffectsRecordOfSeventyFiveBytesGivesNoEffects) {
    test::RunInChildProcess([] {
        WeaponRun run("enemy-weapon-short-fx", 75);
        // The modes test sees mode 3 traced with a full record; here it must leave no line.
        run.sb.Send(run.weapon, kMsg_WeaponMode, U32(3));
        EXPECT_EQ(run.Count("Club mode"), 0u);
        EXPECT_EQ(run.Count("effects record"), 1u) << run.sb.TraceText();
        // A marker that the weapon would overwrite if it answered the query. Finding it unchanged
        // shows that no bone was given.
        std::vector<uint8_t> bone = U32(0xABCDu);
        run.sb.SendQuery(run.weapon, kMsg_QueryWeaponFXBone, &bone);
        uint32_t v = 0;
        std::memcpy(&v, bone.data(), 4);
        EXPECT_EQ(v, 0xABCDu);
    });
}
