// The gallery's pages: the figure viewer's loading, viewing input, limits and transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Gallery/Control/ActionFigureControl.h"
#include "GameAssets/GameLogic/Gallery/HUD/ActionFigures/HUDActionsFiguresOp.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

// Frame counts in these tests convert at 30 frames a second: 60 frames are 2 s.
constexpr float kDt = 1.0f / 30.0f;

// Writes the raw bytes of v at an offset and grows the buffer when it is too short; it never
// shrinks it. T has to be trivially copyable, because the bytes are copied as they lie in memory.
template <class T>
void PutAt(std::vector<uint8_t>& b, size_t at, const T& v) {
    if (b.size() < at + sizeof v) b.resize(at + sizeof v);
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Viewer parameters: move, turn, auto-turn and transition speeds.
std::vector<uint8_t> ViewerParams(float move, float turn, float autoTurn, float transition) {
    // The four floats fill bytes 12 to 27, so the block ends exactly after the transition speed.
    tools::ParamBlockBuilder b(28);
    b.F32(12, move);
    b.F32(16, turn);
    b.F32(20, autoTurn);
    b.F32(24, transition);
    return b.Bytes();
}

// Runs one viewer whose input comes from the fields turn, zoom, raise and back: a test sets a
// field and the viewer reads it in the next frame. The input answers capture this, so a rig must
// stay where it was built. The directory is declared before the sandbox because the sandbox is
// built on its path and has to be destroyed first.
struct ViewerRig {
    testsupport::TestTempDir dir{"figure-viewer"};
    LogicSandbox sb{dir.Path()};
    Obj viewer, tmpl;
    uint32_t hTemplate = 0;
    float turn = 0, zoom = 0, raise = 0;
    bool back = false;
    explicit ViewerRig(float transition = 0.0f) {
        // Reports resource data as loaded, so that the viewer does not wait for data in its
        // loading state.
        sb.AnswerValue("APIResource.IsDiscardableDataLoaded", sandbox::Value::Int(1));
        sb.Answer("APIInput.GetInput", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Inputs 81, 82 and 83 are the turn, zoom and raise axes; another axis reads as 0,
            // which is the same as at rest.
            const uint32_t i = uint32_t(c.values[0].i);
            return sandbox::Value::Float(i == 81 ? turn : i == 82 ? zoom : i == 83 ? raise : 0.0f);
        });
        sb.Answer("APIInput.IsInputDown", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(uint32_t(c.values[0].i) == 10 && back ? 1 : 0);
        });
        // Echoes stand under the names of the figures page and the gallery menu, so what the
        // viewer sends there can be counted in the trace.
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x00AAD4E0"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
        viewer = sb.Spawn("ActionFigureControl", ViewerParams(2.0f, 3.0f, 0.5f, transition),
                          {.package = 50, .name = "0xE47CE0BE"});
        tmpl = sb.SpawnHelper("FigureTemplate", 50);
        // A fatal assertion returns from the function and cannot be used in a constructor, hence
        // EXPECT.
        EXPECT_TRUE(sb.Start());
        hTemplate = sb.Handle(tmpl);
        Run(2);
    }
    ActionFigureControl* V() { return sandboxtest::LogicOf<ActionFigureControl>(sb, viewer); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(kDt);
    }
    // Sends an activation whose payload is the model record. The default limits are -8 to -3 in z
    // and -1 to 1 in y, around the viewing position (0, 0, -5), which leaves room to move both
    // ways on both axes.
    void Model(uint32_t tmpl, float zMin = -8, float zMax = -3, float yMin = -1, float yMax = 1) {
        FigureModelRecord r{tmpl, 0xFFFFFFFFu, 1, {0, 0, 0}, zMin, zMax, 0.0f, 0.0f, -5.0f, yMin, yMax,
                            0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255};
        std::vector<uint8_t> b;
        PutAt(b, 0, r);
        sb.Send(viewer, GameMessages::kMsg_Activate, b);
    }
    // Loads a figure and opens the viewing mode.
    void View() {
        Model(hTemplate);
        // The enter message is sent only once the figure has settled: after 20 frames the viewer
        // is still loading, after 60 it is browsing.
        Run(60);
        sb.Send(viewer, GameMessages::kMsg_FigureEnterView);
        Run(2);
    }
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

// Ease squares the elapsed share of the duration and holds at 1: 0.5 of 1.0 gives 0.25. A zero
// duration counts as finished, so 0 / 0 is never worked out.
TEST(ActionFigureControl, EaseAndWrap) {
    struct Case {
        const char* name;
        float t, d, ease;
    } cases[] = {
        {"start", 0.0f, 1.0f, 0.0f}, {"half squares", 0.5f, 1.0f, 0.25f}, {"end", 1.0f, 1.0f, 1.0f},
        {"zero duration is instant", 0.0f, 0.0f, 1.0f}, {"past the end", 2.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ActionFigureControl::Ease(c.t, c.d), c.ease);
    }
    // A yaw past pi comes back one full turn lower: 3.5 becomes about -2.783. The negative side
    // mirrors this, and a yaw inside the range is unchanged.
    EXPECT_NEAR(ActionFigureControl::WrapYaw(3.5f), 3.5f - 6.2831853f, 1e-5f);
    EXPECT_NEAR(ActionFigureControl::WrapYaw(-3.5f), -3.5f + 6.2831853f, 1e-5f);
    EXPECT_FLOAT_EQ(ActionFigureControl::WrapYaw(1.0f), 1.0f);
}

// The block as the object sees it: its size word first.
std::vector<uint8_t> Sized(std::vector<uint8_t> b) {
    // The size word counts itself, hence the 4 added to the length.
    const uint32_t size = uint32_t(b.size() + 4);
    b.insert(b.begin(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
    return b;
}

TEST(ActionFigureControl, ParamsRejectShortBlocksAndKeepDefaults) {
    FigureViewerParams p;
    const std::vector<uint8_t> good = Sized(ViewerParams(2, 3, 0.5f, 4));
    EXPECT_TRUE(ActionFigureControl::ParseParams(good.data(), good.size(), p));
    EXPECT_FLOAT_EQ(p.fTurnSpeed, 3.0f);
    EXPECT_FLOAT_EQ(p.fTransitionSpeed, 4.0f);
    EXPECT_EQ(p.uiLightCount, 0u);
    EXPECT_FALSE(ActionFigureControl::ParseParams(good.data(), 10, p));
    // A refused block puts the defaults back instead of leaving the 3.0 from the successful parse
    // above.
    EXPECT_FLOAT_EQ(p.fTurnSpeed, FigureViewerParams().fTurnSpeed);
    EXPECT_FALSE(ActionFigureControl::ParseParams(nullptr, 40, p));
    const std::vector<uint8_t> negative = Sized(ViewerParams(2, 3, 0.5f, -1));
    EXPECT_TRUE(ActionFigureControl::ParseParams(negative.data(), negative.size(), p));
    EXPECT_FLOAT_EQ(p.fTransitionSpeed, 0.0f) << "a negative speed counts as instant";
}

TEST(ActionFigureControl, ParamsReadTheLightListInsideTheBlock) {
    tools::ParamBlockBuilder b(40);
    // The list head sits at 28, right after the four speeds. Its entries are 16 bytes long with
    // the light's name at 12, so the name is the last word of an entry.
    const std::vector<size_t> at = b.List(28, 2, 16);
    b.U32(at[0] + 12, 0x1111u);
    b.U32(at[1] + 12, 0x2222u);
    const std::vector<uint8_t> two = Sized(b.Bytes());
    FigureViewerParams p;
    ASSERT_TRUE(ActionFigureControl::ParseParams(two.data(), two.size(), p));
    ASSERT_EQ(p.uiLightCount, 2u);
    EXPECT_EQ(p.auiLights[0], 0x1111u);
    EXPECT_EQ(p.auiLights[1], 0x2222u);
    // The last light's name cut off: the list does not fit and nothing past the block is read.
    const std::vector<uint8_t> cut(two.begin(), two.end() - 2);
    // The size word still states the uncut length, so the length passed in is what shows that the
    // last name lacks two bytes. The count falls from 2 to 0: no part of the list is kept.
    EXPECT_FALSE(ActionFigureControl::ParseParams(cut.data(), cut.size(), p));
    EXPECT_EQ(p.uiLightCount, 0u);
}

TEST(ActionFigureControl, LoadsSettlesAndReportsReady) {
    test::RunInChildProcess([] {
        ViewerRig r;
        r.Model(r.hTemplate);
        // 20 frames are about 0.67 s, too short for the turn-in; the 40 that follow bring the
        // total to 2 s. The two checks bracket the moment at which the figure becomes ready.
        r.Run(20);
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Loading);
        EXPECT_EQ(r.Count("kMsg_FigureReady"), 0u) << "still turning in";
        r.Run(40);
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Browsing);
        EXPECT_NE(r.V()->GetFigure(), 0xFFFFFFFFu);
        EXPECT_GE(r.Count("kMsg_FigureReady"), 1u) << r.sb.TraceText();
    });
}

TEST(ActionFigureControl, ZeroTransitionSpeedEntersAndLeavesAtOnce) {
    test::RunInChildProcess([] {
        ViewerRig r(0.0f);
        r.View();
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Viewing);
        // Transition speed 0 means a duration of 0 and not an endless move, so the viewer is in
        // Viewing within the two frames that View runs.
        EXPECT_FLOAT_EQ(r.V()->GetDuration(), 0.0f);
        EXPECT_GE(r.Count("kMsg_GalleryMenuHide"), 1u);
        // The button is held for three frames and then released, so that the press is seen and
        // does not carry on into later frames.
        r.back = true;
        r.Run(3);
        r.back = false;
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Browsing);
        EXPECT_GE(r.Count("kMsg_GalleryMenuReshow"), 1u);
        EXPECT_GE(r.Count("kMsg_FigureViewEnded"), 1u);
    });
}

TEST(ActionFigureControl, FigureAlreadyAtItsTargetEntersWithoutDividingByZero) {
    test::RunInChildProcess([] {
        ViewerRig r(2.0f);
        // The move takes about 8 frames. View has already run 2 of them after the enter message
        // and 10 more follow, so the transition is over when the state is checked.
        r.View();
        // Base (0, 0, -5.5) to (0, 0, -5) at speed 2 takes 0.25 s.
        r.Run(10);
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Viewing);
        // Zero divided by zero would give a NaN, which spreads through later sums; isfinite
        // catches that.
        EXPECT_TRUE(std::isfinite(r.V()->GetYaw()));
        EXPECT_NEAR(r.V()->GetPosition().z, -5.0f, 1e-4f);
    });
}

TEST(ActionFigureControl, HandTurnStopsAutoTurnWhichReturnsAfterFiveIdleSeconds) {
    test::RunInChildProcess([] {
        ViewerRig r;
        r.View();
        ASSERT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Viewing);
        EXPECT_TRUE(r.V()->IsAutoTurning());
        r.turn = 1.0f;
        // This first frame with input is not measured. The base yaw is taken after it, so the next
        // difference holds one full frame of hand turn.
        r.Run(1);
        const float y0 = r.V()->GetYaw();
        r.Run(1);
        // One frame turns 3.0 / 30 = 0.1 rad. Auto-turn on top would add 0.5 / 30, about 0.017,
        // which is well outside the tolerance of 0.0033.
        EXPECT_NEAR(r.V()->GetYaw() - y0, 3.0f * kDt, 0.1f * kDt) << "turn speed only";
        EXPECT_FALSE(r.V()->IsAutoTurning());
        // Without a dead zone this input would turn the figure by 0.05 * 0.1 = 0.005 rad in one
        // frame, more than the tolerance, so the check would notice it.
        r.turn = 0.05f;  // inside the dead zone
        r.Run(1);
        EXPECT_NEAR(r.V()->GetYaw(), y0 + 3.0f * kDt, 0.1f * kDt) << "no turn inside the dead zone";
        r.turn = 0.0f;
        // 140 idle frames are 4.67 s and the 15 after them make 5.17 s, one check on each side of
        // the five-second wait.
        r.Run(140);
        EXPECT_FALSE(r.V()->IsAutoTurning());
        r.Run(15);
        EXPECT_TRUE(r.V()->IsAutoTurning());
        const float y1 = r.V()->GetYaw();
        r.Run(1);
        EXPECT_NEAR(r.V()->GetYaw() - y1, 0.5f * kDt, 0.05f * kDt) << "auto-turn speed";
    });
}

TEST(ActionFigureControl, LimitsHoldAndYawStaysWithinOneStep) {
    // A positive zoom drives z down to -8 and a positive raise drives y down to -1. The axis
    // without input has to keep its viewing value, -5 in z or 0 in y.
    struct Case {
        const char* name;
        float zoom, raise, z, y;
    } cases[] = {
        {"zoom in to the nearest", 1.0f, 0.0f, -8.0f, 0.0f},
        {"zoom out to the farthest", -1.0f, 0.0f, -3.0f, 0.0f},
        {"lowest", 0.0f, 1.0f, -5.0f, -1.0f},
        {"highest", 0.0f, -1.0f, -5.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            ViewerRig r;
            r.View();
            r.zoom = c.zoom;
            r.raise = c.raise;
            // 200 frames are 6.7 s. The longest way is 3 units, so the figure has time to reach
            // its limit and to be held there.
            r.Run(200);
            EXPECT_NEAR(r.V()->GetPosition().z, c.z, 1e-4f);
            EXPECT_NEAR(r.V()->GetPosition().y, c.y, 1e-4f);
        });
    }
    test::RunInChildProcess([] {
        ViewerRig r;
        r.View();
        r.turn = 1.0f;
        // 120 frames at 0.1 rad make about 12 rad, nearly two full turns, so the wrap is crossed
        // on the way. The bound allows one frame's step beyond pi.
        for (int i = 0; i < 120; ++i) {
            r.Run(1);
            ASSERT_LE(std::fabs(r.V()->GetYaw()), 3.1416f + 3.0f * kDt);
        }
    });
}

TEST(ActionFigureControl, DeactivateRemovesTheFigureFromAnyState) {
    test::RunInChildProcess([] {
        ViewerRig r;
        r.View();
        // Sent straight from Viewing, without leaving the view first: the viewer must still let go
        // of the figure's handle and end up disabled.
        r.sb.Send(r.viewer, GameMessages::kMsg_Deactivate);
        r.Run(2);
        EXPECT_EQ(r.V()->GetCurrentState(), ActionFigureControl::kState_Disabled);
        EXPECT_EQ(r.V()->GetFigure(), 0xFFFFFFFFu);
    });
}

// Figure descriptors: gallery index and template name.
std::vector<uint8_t> FiguresBlockBytes(const std::vector<std::pair<uint32_t, uint32_t>>& figures) {
    // The list head is at 12 and each descriptor takes 80 bytes, with the gallery index at 16 and
    // the template name at 24. The floats -8, -3 and -5 repeat the limits and the viewing depth
    // used in the viewer's own tests.
    tools::ParamBlockBuilder b(24);
    b.U32(16, 0x1111u);
    b.U32(20, 0x2222u);
    const std::vector<size_t> at = b.List(12, uint32_t(figures.size()), 80);
    for (size_t i = 0; i < figures.size(); ++i) {
        b.U32(at[i] + 12, uint32_t(0x100 + i));
        b.U32(at[i] + 16, figures[i].first);
        b.U32(at[i] + 20, uint32_t(0x200 + i));
        b.U32(at[i] + 24, figures[i].second);
        b.F32(at[i] + 28, -8.0f);
        b.F32(at[i] + 40, -5.0f);
        b.U32(at[i] + 44, 0xFFFFFFFFu);
        b.U32(at[i] + 48, 0xFFFFFFFFu);
        b.U32(at[i] + 52, 0xFFFFFFFFu);
        b.F32(at[i] + 76, -3.0f);
    }
    return b.Bytes();
}

// Joins the real figures page to a real viewer, with an echo in place of the gallery menu, so that
// confirm depends on a model that really has to load. It writes static tables of the challenge and
// game managers, so it is built inside a child process.
struct FiguresRig {
    testsupport::TestTempDir dir{"figure-page"};
    LogicSandbox sb{dir.Path()};
    Obj page;
    FiguresRig() {
        // Gallery index 0 leads to reward 30 and index 1 to reward 31. Only reward 30 is set to
        // state 2, the state that unlocks, after the loop has put the others at 1.
        ChallengeManager::smTables.actionFigureMap = {30, 31};
        for (auto& r : ChallengeManager::smChallengeRewardDesc) r.uiState = 1;
        ChallengeManager::smChallengeRewardDesc[30].uiState = 2;
        std::memset(GameManager::smFigurinesViewed, 0, sizeof GameManager::smFigurinesViewed);
        sb.AnswerValue("APIResource.IsDiscardableDataLoaded", sandbox::Value::Int(1));
        // The object that template name 0x7000 finds; nothing is spawned for 0x9999.
        sb.SpawnHelper("0x00007000", 50);
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
        sb.Spawn("ActionFigureControl", ViewerParams(2.0f, 3.0f, 0.5f, 0.0f), {.package = 50, .name = "0xE47CE0BE"});
        // The third descriptor uses index 0, whose reward is given, so only its missing template
        // can make it locked.
        page = sb.Spawn("HUDActionsFiguresOp", FiguresBlockBytes({{0, 0x7000}, {1, 0x7000}, {0, 0x9999}}),
                        {.package = 50, .name = "0x00AAD4E0"});
        EXPECT_TRUE(sb.Start());
        Run(2);
    }
    HUDActionsFiguresOp* P() { return sandboxtest::LogicOf<HUDActionsFiguresOp>(sb, page); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(kDt);
    }
    // Input 7 moves the selection by the sign of its value, 9 confirms and 10 goes back. One frame
    // is run so that the page has acted before the caller checks.
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        std::vector<uint8_t> b;
        PutAt(b, 0, e);
        sb.Send(page, GameMessages::kMsg_InputEvent, b);
        Run(1);
    }
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(HUDActionsFiguresOp, LockedFiguresAndUnreadyModelsRefuseConfirm) {
    test::RunInChildProcess([] {
        FiguresRig r;
        EXPECT_EQ(r.P()->GetCount(), 3u);
        EXPECT_TRUE(r.P()->IsUnlocked(0));
        EXPECT_FALSE(r.P()->IsUnlocked(1)) << "reward not given";
        EXPECT_FALSE(r.P()->IsUnlocked(2)) << "a template that finds nothing counts as locked";
        r.sb.Send(r.page, GameMessages::kMsg_Activate);
        r.Run(10);
        ASSERT_EQ(r.P()->GetCurrentState(), HUDActionsFiguresOp::kState_Idle);
        EXPECT_EQ(r.P()->GetLastPrompt(), HUDActionsFiguresOp::kPromptUnlocked);
        // Still turning in: refused.
        r.Input(9);
        EXPECT_EQ(r.P()->GetCurrentState(), HUDActionsFiguresOp::kState_Idle);
        r.Run(60);
        EXPECT_TRUE(r.P()->IsModelReady());
        EXPECT_GE(r.Count("figure 0 ready"), 1u) << r.sb.TraceText();
        // The locked figure removes the model and refuses confirm.
        r.Input(7, 1.0f);
        EXPECT_EQ(r.P()->GetSelected(), 1);
        EXPECT_EQ(r.P()->GetLastPrompt(), HUDActionsFiguresOp::kPromptLocked);
        r.Run(30);
        EXPECT_FALSE(r.P()->IsModelReady());
        r.Input(9);
        EXPECT_EQ(r.P()->GetCurrentState(), HUDActionsFiguresOp::kState_Idle);
        // The two refused confirms must not have marked the figure as viewed.
        EXPECT_EQ(GameManager::smFigurinesViewed[0], 0u);
        // Back to figure 0, ready, confirm opens the viewer and marks it viewed.
        r.Input(7, -1.0f);
        // The model was removed for the locked figure, so it has to load again before confirm can
        // work.
        r.Run(60);
        r.Input(9);
        EXPECT_EQ(r.P()->GetNextState(), HUDActionsFiguresOp::kState_None);
        // The viewed mark is set in the frame of the confirm, before the viewer's enter line is
        // looked for three frames later.
        EXPECT_EQ(GameManager::smFigurinesViewed[0], 1u);
        r.Run(3);
        EXPECT_GE(r.Count("figure view enter"), 1u);
    });
}

TEST(HUDActionsFiguresOp, SelectionSurvivesReopening) {
    test::RunInChildProcess([] {
        FiguresRig r;
        r.sb.Send(r.page, GameMessages::kMsg_Activate);
        r.Run(10);
        r.Input(7, 1.0f);
        r.Input(7, 1.0f);
        EXPECT_EQ(r.P()->GetSelected(), 2);
        // A third step to the right: with three figures the selection stays at index 2 and does
        // not wrap to 0.
        r.Input(7, 1.0f);
        EXPECT_EQ(r.P()->GetSelected(), 2) << "held at the last";
        r.Run(60);
        r.Input(10);
        EXPECT_GE(r.Count("kMsg_SubScreenClosed"), 1u);
        r.Run(3);
        r.sb.Send(r.page, GameMessages::kMsg_Activate);
        r.Run(10);
        // Closing and opening again keeps the index, even though figure 2 is a locked one.
        EXPECT_EQ(r.P()->GetSelected(), 2);
    });
}

}  // namespace
