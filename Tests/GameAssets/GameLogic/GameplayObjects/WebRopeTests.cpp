// Web ropes: the event block read with bounds, the creation record, and a rope made from the
// template in the logic sandbox, drawn between its two ends and killed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Checks web ropes from raw event bytes up to the points sent for drawing. WrEventBlock builds the
// event that the first tests parse and turn into a WebRopeData, while the object tests run a
// sandbox and watch recorded calls, drawn points and IsKilled as it steps. The template handle,
// the class texture and the list of counted ropes are statics of WebRope, so each sandbox test
// gets its own child process. CreateRope needs an order here: spawn the template, start, step
// once, set a texture, then create.
std::vector<uint8_t> WrEventBlock(uint32_t bytes) {
    // The buffer starts with at least 72 bytes whatever was asked for, because the last float is
    // written at 0x44, which is 68, and ends at 72.
    std::vector<uint8_t> b(bytes > 72 ? bytes : 72, 0);
    auto word = [&](uint32_t offset, uint32_t w) { std::memcpy(b.data() + offset, &w, 4); };
    auto real = [&](uint32_t offset, float f) { std::memcpy(b.data() + offset, &f, 4); };
    word(0x0C, 0xFFFFFFFFu);
    word(0x10, 0xFFFFFFFFu);
    real(0x14, 1.0f), real(0x18, 2.0f), real(0x1C, 3.0f);
    word(0x20, 0x11223344u);
    word(0x24, 0xFFFFFFFFu);
    real(0x28, 4.0f), real(0x2C, 5.0f), real(0x30, 6.0f);
    // These five come back as fSpeed, fWaveRadius, fAccel, fFadeWaveRadius and fFadeTime. They all
    // differ, so two fields read in swapped order would fail the test.
    real(0x34, 60.0f), real(0x38, 0.5f), real(0x3C, 2.0f), real(0x40, 1.0f), real(0x44, 0.25f);
    // Cutting comes last: 71 loses the final byte of the float at 0x44, 0 leaves nothing, and 80
    // keeps eight zero bytes behind the fields.
    b.resize(bytes);
    return b;
}

TEST(WebRopeArgs, ShorterThanTheBlockIsRefused) {
    struct Row {
        const char* name;
        uint32_t bytes;
        bool read;
    };
    // The size has to be at least 72, not exactly 72, so 71 and 72 pin the limit from both sides.
    const Row rows[] = {{"whole block", 72, true}, {"longer", 80, true}, {"one byte short", 71, false}, {"empty", 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> b = WrEventBlock(row.bytes);
        ParamDescBlocks::StartWebRopeArgs a;
        // The null is passed by hand, since data() of a vector resized to 0 need not be null.
        EXPECT_EQ(ParamDescBlocks::StartWebRopeArgs::Read(b.empty() ? nullptr : b.data(), row.bytes, a), row.read);
        if (!row.read) {
            // In the 71-byte block the speed of 60 is complete, so a reader that copied fields
            // before checking the size would leave 60 here instead of 0.
            EXPECT_EQ(a.fSpeed, 0.0f) << "defaults";
            continue;
        }
        EXPECT_EQ(a.uiEndObjCRC, 0x11223344u);
        EXPECT_EQ(a.vStartOffset, BXVector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(a.vEndOffset, BXVector3(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(a.fSpeed, 60.0f);
        EXPECT_EQ(a.fWaveRadius, 0.5f);
        EXPECT_EQ(a.fAccel, 2.0f);
        EXPECT_EQ(a.fFadeWaveRadius, 1.0f);
        EXPECT_EQ(a.fFadeTime, 0.25f);
    }
}

TEST(WebRopeData, DefaultsAndPreparedPoints) {
    WebRopeData d;
    EXPECT_EQ(d.fBezierTension, 1.0f);
    EXPECT_EQ(d.fStretchSpeed, 80.0f);
    EXPECT_EQ(d.uiFlags, 8);
    EXPECT_EQ(d.fFadeTime, 3.0f);
    EXPECT_EQ(d.bFadeOnKill, 1);
    EXPECT_EQ(d.uiTextureCRC, 0xFFFFFFFFu);
    EXPECT_EQ(d.uiRenderCamMask, 15u);
    EXPECT_EQ(d.fWidth, 0.0f);
    const std::vector<uint8_t> b = WrEventBlock(72);
    ParamDescBlocks::StartWebRopeArgs a;
    ASSERT_TRUE(ParamDescBlocks::StartWebRopeArgs::Read(b.data(), 72, a));
    // With both handles invalid the two offsets serve as positions just as they are. The speed
    // goes from 80 to 60 and the fade time from 3 to 0.25, which shows that the arguments replace
    // the defaults.
    WebRope::PrepareData(kInvalidGameObjHandle, kInvalidGameObjHandle, &a, d);
    EXPECT_EQ(d.Start.GetPos(), BXVector3(1.0f, 2.0f, 3.0f)) << "no start object: the start point";
    EXPECT_EQ(d.End.GetPos(), BXVector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(d.fStretchSpeed, 60.0f);
    EXPECT_EQ(d.fFadeTime, 0.25f);
    EXPECT_EQ(d.uiFlags, 8) << "untouched";
    // No field is checked after this call, so it only has to return without reading through the
    // null.
    WebRope::PrepareData(kInvalidGameObjHandle, kInvalidGameObjHandle, nullptr, d);  // nothing
}

TEST(WebRopeData, PointCounts) {
    struct Row {
        float length;
        uint32_t points;
    };
    // The count is the whole metres plus one, held between 10 and 30: 12.3 gives 12 + 1 = 13,
    // while 45 would give 46 and is cut to 30. The rows -1 and 1e30 matter because converting a
    // float that an unsigned integer can't hold is undefined, so the limits have to be applied
    // before the conversion.
    const Row rows[] = {{0.5f, 10}, {12.3f, 13}, {45.0f, 30}, {-1.0f, 10}, {1e30f, 30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(WebRope::PointCountFor(row.length), row.points);
    }
}

// The trace lines of kMsg_WebRopeAttached posts with that payload byte.
size_t WrAttachedPosts(const LogicSandbox& sb, uint8_t value) {
    const std::string name = LogicSandbox::MessageName(kMsg_WebRopeAttached);
    // A value of 1 searches for " 01" and every other value for " 00", so callers should ask for 0
    // or 1 only.
    const std::string payload = value == 1 ? " 01" : " 00";
    size_t n = 0;
    for (const std::string& line : sb.Trace()) {
        // All three texts must be on the same trace line for it to count as one post.
        if (line.find(" post ") != std::string::npos && line.find(name) != std::string::npos &&
            line.find(payload) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

TEST(WebRopeObject, StretchesStaysAndFadesBeforeItIsRemoved) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webrope");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj tmpl = sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        const sandbox::Obj target = sb.SpawnHelper("RopeTarget");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        ASSERT_EQ(WebRope::smhBaseWebRopeHandle, sb.Handle(tmpl));
        EXPECT_EQ(sb.Calls("APIGraphics.WebAdd").size(), 0u) << "the template draws nothing";

        WebRopeData data;
        data.Start.Init(BXVector3(0.0f, 1.0f, 0.0f));
        data.End.SetObjHandle(sb.Handle(target), PositionHelper::kNoBone);
        // The data still has the default texture CRC 0xFFFFFFFF and the class texture is not set
        // yet, so the rope would have nothing to be drawn with and no object is made.
        EXPECT_EQ(WebRope::CreateRope(&data, true), kInvalidGameObjHandle) << "no texture at all";
        // Setting the class texture first leaves the null data as the only reason for the next
        // refusal.
        WebRope::smhTextureHandle = 7;
        EXPECT_EQ(WebRope::CreateRope(nullptr, true), kInvalidGameObjHandle);

        sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        std::vector<BXVector3> drawn;
        // Value 1 is the point count and value 2 the point array. The points are copied during the
        // call because the array belongs to the caller, and the list is cleared first so it holds
        // just the latest strip.
        sb.Answer("APIGraphics.WebRefresh", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            drawn.clear();
            const auto* points = static_cast<const BUVector3*>(c.values[2].p);
            for (int64_t i = 0; i < c.values[1].i; ++i) drawn.push_back(points[i]);
            return sandbox::Value{};
        });
        // From (0, 1, 0) this is 12 up and 5 ahead, so the rope is sqrt(144 + 25) = 13 long.
        data.End.Init(BXVector3(0.0f, 13.0f, 5.0f));
        const GameObjHandle rope = WebRope::CreateRope(&data, true);
        ASSERT_NE(rope, kInvalidGameObjHandle);
        EXPECT_EQ(WebRope::smWebRopeInstances[0].hRope, rope) << "counted";
        sb.Step();
        ASSERT_EQ(sb.Calls("APIGraphics.WebAdd").size(), 1u) << "the web is made as it starts stretching";
        for (int i = 0; i < 10; ++i) sb.Step();
        ASSERT_EQ(drawn.size(), 14u) << "a 13 m rope: 14 points";
        EXPECT_EQ(drawn.front(), BXVector3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(drawn.back(), BXVector3(0.0f, 13.0f, 5.0f));
        // Point 5 of points 0 to 13 lies 5/13 of the way along: y = 1 + 60/13, about 5.62, and z =
        // 25/13, about 1.92. A strip that still waved would miss this.
        EXPECT_NEAR((drawn[5] - BXVector3(0.0f, 1.0f + 12.0f * 5.0f / 13.0f, 25.0f / 13.0f)).Length(), 0.0f, 1e-5f)
            << "stretched: a straight strip";

        // KillRope only starts the fade, and the object lives on while it runs. The data's
        // fFadeTime is still its default of 3, yet the rope goes after 0.7 s.
        WebRope::KillRope(rope);
        sb.Step();
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(rope, nullptr)) << "fading";
        for (int i = 0; i < 25; ++i) sb.Step();
        EXPECT_EQ(sb.Calls("APIGraphics.WebRemove").size(), 1u) << "gone after its 0.7 s fade";
        EXPECT_TRUE(gpAPIGameObj->IsKilled(rope, nullptr));
        // The slot must be given back once the rope is gone, or dead ropes would keep counting
        // toward the limit.
        EXPECT_EQ(WebRope::smWebRopeInstances[0].hRope, kInvalidGameObjHandle);
        // The handle is stale now. A second kill must not remove the web again, which is why the
        // WebRemove count is still expected to be 1.
        WebRope::KillRope(rope);  // killed already: nothing
        WebRope::KillRope(kInvalidGameObjHandle);
        sb.Step();
        EXPECT_EQ(sb.Calls("APIGraphics.WebRemove").size(), 1u);
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(tmpl), nullptr)) << "the template stays";

        // A fade time of 0 removes at once, though the rope fades on a kill.
        const GameObjHandle quick = WebRope::CreateRope(&data, false);
        sb.Step();
        const float zero = 0.0f;
        // The cut message carries its fade time as the four bytes of a float.
        std::vector<uint8_t> fade(4);
        std::memcpy(fade.data(), &zero, 4);
        EXPECT_EQ(gpAPILogic->SendMessage(quick, nullptr, kMsg_WebRopeCut, fade.data()), 1);
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(quick, nullptr));
    });
}

TEST(WebRopeObject, AKillBeforeArrivalNeverSaysAttached) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webropeattach");
        LogicSandbox sb(dir.Path());
        sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        const sandbox::Obj target = sb.SpawnHelper("RopeTarget");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        WebRope::smhTextureHandle = 7;
        sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        WebRopeData data;
        data.Start.Init(BXVector3(0.0f, 50.0f, 0.0f));
        data.End.SetObjHandle(sb.Handle(target), PositionHelper::kNoBone);
        data.fStretchSpeed = 1.0f;  // the tip needs many seconds
        const GameObjHandle slow = WebRope::CreateRope(&data, false);
        sb.Step();
        sb.Step();
        // The kill comes while the tip is still on its way, since a stretch speed of 1 covers very
        // little in two steps.
        WebRope::KillRope(slow);
        for (int i = 0; i < 30; ++i) sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(slow, nullptr));
        // Byte 1 tells that the rope is attached and byte 0 that it no longer holds. A rope killed
        // on the way must post only the 0, and just once over all 30 steps.
        EXPECT_EQ(WrAttachedPosts(sb, 1), 0u);
        EXPECT_EQ(WrAttachedPosts(sb, 0), 1u) << "told once that it is no longer held";
    });
}

TEST(WebRopeObject, ASixthLimitedRopeFadesTheOldestOverHalfASecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webropelimit");
        LogicSandbox sb(dir.Path());
        sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        WebRope::smhTextureHandle = 7;
        sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        WebRopeData data;
        data.Start.Init(BXVector3(0.0f, 0.0f, 0.0f));
        data.End.Init(BXVector3(0.0f, 5.0f, 0.0f));
        GameObjHandle ropes[6];
        // Five counted ropes may stay. Making the sixth does not fail but starts ropes[0] fading,
        // so for a while all six objects exist. They are made one step apart, which leaves no
        // doubt which is the oldest.
        for (GameObjHandle& rope : ropes) {
            rope = WebRope::CreateRope(&data, true);
            sb.Step();
        }
        for (int i = 0; i < 3; ++i) sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(ropes[0], nullptr)) << "fading, not removed";
        for (int i = 0; i < 15; ++i) sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(ropes[0], nullptr)) << "0.5 s later";
        for (int i = 1; i < 6; ++i) EXPECT_FALSE(gpAPIGameObj->IsKilled(ropes[i], nullptr)) << i;
    });
}

TEST(WebRopeObject, CoincidingEndsGiveFinitePoints) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webropepoint");
        LogicSandbox sb(dir.Path());
        sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        WebRope::smhTextureHandle = 7;
        sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        std::vector<BXVector3> drawn;
        sb.Answer("APIGraphics.WebRefresh", [&](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            drawn.clear();
            const auto* points = static_cast<const BUVector3*>(c.values[2].p);
            for (int64_t i = 0; i < c.values[1].i; ++i) drawn.push_back(points[i]);
            return sandbox::Value{};
        });
        WebRopeData data;
        data.Start.Init(BXVector3(2.0f, 3.0f, 4.0f));
        // Equal ends make a rope of length 0, so any direction found by dividing by the length
        // would turn into NaN. The point count still has its minimum of 10.
        data.End.Init(BXVector3(2.0f, 3.0f, 4.0f));
        const GameObjHandle rope = WebRope::CreateRope(&data, false);
        for (int i = 0; i < 3; ++i) sb.Step();
        WebRope::KillRope(rope);
        // The points are checked on each step after the kill, so the fade has to cope with the
        // zero length too.
        for (int i = 0; i < 3; ++i) {
            sb.Step();
            ASSERT_EQ(drawn.size(), 10u) << "at least 10 points";
            for (const BXVector3& p : drawn) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    });
}

TEST(WebRopeObject, BonesTexturesAndKillsByBone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir temp("webropebone");
        LogicSandbox sb(temp.Path());
        const sandbox::Obj tmpl = sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        const sandbox::Obj hand = sb.SpawnHelper("RopeHand");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const uint32_t texture = 9;
        std::vector<uint8_t> word(4);
        std::memcpy(word.data(), &texture, 4);
        // The message goes to the template, but it sets the static texture handle, which ropes
        // made later use when their data names none.
        EXPECT_EQ(sb.Send(tmpl, WebRope::kMsg_SetWebRopeTexture, word), 1);
        EXPECT_EQ(WebRope::smhTextureHandle, 9u) << "the class texture";
        sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(4));

        WebRopeData data;
        data.Start.SetObjHandle(sb.Handle(hand), 3);
        data.End.Init(BXVector3(0.0f, 10.0f, 0.0f));
        const GameObjHandle onBone = WebRope::CreateRope(&data, false);
        // The same data is changed for the second rope. The first must have kept its own start,
        // because the kill for bone 3 still finds it further down.
        data.Start.Init(BXVector3(1.0f, 0.0f, 0.0f));
        const GameObjHandle fixed = WebRope::CreateRope(&data, false);
        ASSERT_NE(onBone, kInvalidGameObjHandle);
        ASSERT_NE(fixed, kInvalidGameObjHandle);
        WebRope::KillAllRopeWithBone(5);
        // The fixed rope starts from a plain point and so has no bone. A bare comparison of bones
        // would match it here and kill it.
        WebRope::KillAllRopeWithBone(PositionHelper::kNoBone);
        sb.Step();
        EXPECT_FALSE(gpAPIGameObj->IsKilled(onBone, nullptr)) << "another bone";
        EXPECT_FALSE(gpAPIGameObj->IsKilled(fixed, nullptr)) << "no bone never matches";
        WebRope::KillAllRopeWithBone(3);
        for (int i = 0; i < 25; ++i) sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(onBone, nullptr)) << "faded out";
        EXPECT_FALSE(gpAPIGameObj->IsKilled(fixed, nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(tmpl), nullptr));
        // The hand swap moves the start to another bone.
        const uint32_t bone = 7;
        std::memcpy(word.data(), &bone, 4);
        // This rope began without a bone, so the kill for bone 7 can find it only because of this
        // message.
        EXPECT_EQ(gpAPILogic->SendMessage(fixed, nullptr, WebRope::kMsg_SetWebRopeStartBone, word.data()), 1);
        WebRope::KillAllRopeWithBone(7);
        for (int i = 0; i < 25; ++i) sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(fixed, nullptr));
    });
}

}  // namespace
