// The gallery's strip pages: movies played behind the transition, biographies read by
// scrolling, concept art paged through the viewer with its cross-fade.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Gallery/HUD/Bios/HUDCharacterBiosOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtViewer.h"
#include "GameAssets/GameLogic/Gallery/HUD/Movies/HUDComicsMoviesOp.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

// StripRig's Event passes these as the input id of an InputEvent. The scroll value is not sent
// this way: it is polled through the APIInput.GetInput answer under id 8.
constexpr uint32_t kStripMove = 7, kStripConfirm = 9, kStripBack = 10;
// Sound cues answer as their name CRC's low half, so a played cue shows in the trace.
constexpr const char* kRefuseCue = "PlayCueOnce 36037";   // 0x6C688CC5
// The decimal is the low 16 bits of the CRC, so 0x97BB reads 38843. StripRig's FindResourceFromCRC
// answer does the masking, so a change to it there breaks both cue strings.
constexpr const char* kConfirmCue = "PlayCueOnce 38843";  // 0x226397BB

// Copies the object's raw memory, so T has to be trivially copyable and laid out exactly as the
// message handler reads it.
template <class T>
std::vector<uint8_t> StripBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Movie and biography descriptors (keys given), 32-byte elements.
std::vector<uint8_t> MoviesBlock(const std::vector<uint32_t>& keys) {
    tools::ParamBlockBuilder b(32);
    b.U32(16, 0x1601u);
    // ParseItems hands this value back as uiLockedTitle, which the last test compares with 0x2001.
    b.U32(20, 0x2001u);
    b.U32(24, 0x2401u);
    b.U32(28, 0x2801u);
    // Each entry of `at` is the offset of one element, and the field offsets below are added to
    // it.
    const std::vector<size_t> at = b.List(12, uint32_t(keys.size()), 32);
    for (size_t i = 0; i < keys.size(); ++i) {
        b.U32(at[i] + 12, 0x1200u + uint32_t(i));
        // The key is separate from the list position: keys {0, 1, 70} put key 70 in item 2. The
        // other fields carry the position in their low bits, so item 2 gets 0x1202, 0x2002 and so
        // on.
        b.U32(at[i] + 16, keys[i]);
        b.U32(at[i] + 20, 0x2000u + uint32_t(i));
        b.U32(at[i] + 24, 0x2400u + uint32_t(i));
        b.U32(at[i] + 28, 0x2800u + uint32_t(i));
    }
    return b.Bytes();
}

// Concept-art descriptors: gallery index and layout per picture, 40-byte elements.
std::vector<uint8_t> ArtBlock(const std::vector<std::pair<uint32_t, uint32_t>>& pictures) {
    tools::ParamBlockBuilder b(32);
    // An empty picture list is allowed and gives a list of zero elements, which the viewer test
    // uses.
    const std::vector<size_t> at = b.List(12, uint32_t(pictures.size()), 40);
    for (size_t i = 0; i < pictures.size(); ++i) {
        b.U32(at[i] + 12, pictures[i].first);
        b.U32(at[i] + 16, pictures[i].second);
        b.U32(at[i] + 28, 0x5000u + uint32_t(i));
    }
    return b.Bytes();
}

// Rewards 50.. unlock keys 0.. of every map where `unlocked` says so.
void StripRewards(const std::vector<bool>& unlocked) {
    // Puts each reward back to 1 before any is raised to 2, so a state a test wants on another
    // reward has to be written after this call.
    for (auto& r : ChallengeManager::smChallengeRewardDesc) r.uiState = 1;
    std::vector<uint32_t> map;
    for (size_t i = 0; i < unlocked.size(); ++i) {
        // The position in the map is the key and the value is the reward. {false, true} gives the
        // map {50, 51} with only reward 51 at state 2.
        map.push_back(uint32_t(50 + i));
        if (unlocked[i]) ChallengeManager::smChallengeRewardDesc[50 + i].uiState = 2;
    }
    ChallengeManager::smTables.movieMap = map;
    ChallengeManager::smTables.conceptArtMap = map;
    // Viewed flags are static too, and the tests expect IsViewed to be false until their own input
    // sets it.
    std::memset(GameManager::smMoviesViewed, 0, sizeof GameManager::smMoviesViewed);
    std::memset(GameManager::smCharBiosViewed, 0, sizeof GameManager::smCharBiosViewed);
    std::memset(GameManager::smConceptArtsViewed, 0, sizeof GameManager::smConceptArtsViewed);
}

// Runs one gallery page and the concept-art viewer in a sandbox. The constructor registers the
// answers, spawns the objects, starts the sandbox and steps two frames; a test then calls Open and
// drives the page with messages. Call StripRewards first, so the page starts with its reward
// tables in place.
struct StripRig {
    testsupport::TestTempDir dir;
    // Built from dir.Path(), so dir has to stay declared above it: members are initialised in
    // declaration order.
    LogicSandbox sb{dir.Path()};
    Obj page, viewer;
    float scroll = 0.0f;
    StripRig(const char* name, const char* cls, const std::vector<uint8_t>& block) : dir(name) {
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            // Calls with fewer than two values, or with a first value other than 12, get no answer
            // from here.
            if (call.values.size() < 2 || call.values[0].i != 12) return std::nullopt;
            return sandbox::Value::Int(call.values[1].i & 0xFFFF);
        });
        // Captures `this` and reads scroll at the time of the call, so a test may change scroll
        // after construction, but the rig must not be copied or moved.
        sb.Answer("APIInput.GetInput", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(uint32_t(c.values[0].i) == 8 ? scroll : 0.0f);
        });
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xACCC1642"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xA4E1B4B1"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
        tools::ParamBlockBuilder v(24);
        v.F32(12, 0.2f);
        v.F32(16, 0.2f);
        v.F32(20, 0.3f);
        viewer = sb.Spawn("HUDConceptArtViewer", v.Bytes(), {.package = 50, .name = "0xC6CF95C5"});
        page = sb.Spawn(cls, block, {.package = 50, .name = "Page"});
        // A fatal ASSERT returns from its function and cannot be used in a constructor, so a
        // failed start is recorded and the constructor carries on.
        EXPECT_TRUE(sb.Start());
        Run(2);
    }
    template <class T>
    T* P() {
        // T should be the class whose name was given to the constructor as cls.
        return sandboxtest::LogicOf<T>(sb, page);
    }
    HUDConceptArtViewer* V() { return sandboxtest::LogicOf<HUDConceptArtViewer>(sb, viewer); }
    void Run(int frames) {
        // The step is fixed, so frame counts translate to time: Run(12) is 0.4 s and Run(15) is
        // 0.5 s.
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    void Open() {
        // The three frames bring the page to its idle state, which the tests check before sending
        // input.
        sb.Send(page, GameMessages::kMsg_Activate);
        Run(3);
    }
    // Sends an input event without running a frame.
    void Event(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(page, GameMessages::kMsg_InputEvent, StripBytes(e));
    }
    // Use Event instead when two inputs must reach the page within the same frame.
    void Input(uint32_t input, float value = 1.0f) {
        Event(input, value);
        Run(1);
    }
    void Closed() {
        // The reopen test sends this after Back has made kState_None the next state, and then
        // expects the page's closed line.
        sb.Send(page, GameMessages::kMsg_HUDGenericSelectorOutroDone);
        Run(1);
    }
    // The rig does not clear the trace, so a count covers the whole run and 1u means exactly once
    // since the start.
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(HUDComicsMoviesOp, LockedMoviesOnlyRefuseAndUnlockedOnesPlayBehindTheTransition) {
    // The body writes static reward and viewed tables. A child process has its own memory, so
    // these writes do not reach the next test.
    test::RunInChildProcess([] {
        StripRewards({false, true});
        StripRig r("movies-play", "HUDComicsMoviesOp", MoviesBlock({0, 1}));
        r.Open();
        HUDComicsMoviesOp* p = r.P<HUDComicsMoviesOp>();
        ASSERT_EQ(p->GetCurrentState(), HUDComicsMoviesOp::kState_Idle);
        EXPECT_EQ(p->GetLastPrompt(), HUDComicsMoviesOp::kPromptNone) << "movie 0 is locked";
        r.Input(kStripConfirm);
        EXPECT_EQ(r.Count(kRefuseCue), 1u);
        EXPECT_EQ(r.Count(kConfirmCue), 0u);
        EXPECT_FALSE(p->IsMoviePending());

        r.Input(kStripMove, 1.0f);
        EXPECT_EQ(p->GetSelected(), 1);
        EXPECT_EQ(p->GetLastPrompt(), HUDComicsMoviesOp::kPromptConfirm);
        r.Input(kStripConfirm);
        EXPECT_EQ(r.Count(kConfirmCue), 1u);
        EXPECT_TRUE(p->IsMoviePending());
        EXPECT_FALSE(p->IsViewed(1)) << "viewed only once the screen is covered";
        uint32_t covered = 0;
        // The pending movie has to survive this message, because the next one, carrying 1, is
        // expected to start it.
        r.sb.Send(r.page, GameMessages::kMsg_TransitionCovered, StripBytes(covered));
        EXPECT_EQ(r.Count("movie 1 play"), 0u) << "a zero byte is not the cover";
        covered = 1;
        r.sb.Send(r.page, GameMessages::kMsg_TransitionCovered, StripBytes(covered));
        EXPECT_EQ(r.Count("movie 1 play"), 1u);
        EXPECT_TRUE(p->IsViewed(1));
        MovieEndedData ended{1, 0};
        r.sb.Send(r.page, GameMessages::kMsg_MovieEnded, StripBytes(ended));
        EXPECT_EQ(r.Count("movie 1 ended"), 1u);
        EXPECT_FALSE(p->IsMoviePending());
        EXPECT_TRUE(p->IsDetailsFading()) << "the details fade in again";
    });
}

TEST(HUDComicsMoviesOp, TheSelectionSurvivesReopeningAndHighIdsAreNeverStored) {
    test::RunInChildProcess([] {
        StripRewards({true, true, true});
        // Grows the map from 3 to 71 entries so that key 70 has one, then points it at reward 52,
        // which StripRewards has already unlocked. Item 2 is therefore unlocked through key 70.
        ChallengeManager::smTables.movieMap.resize(71, 174);
        ChallengeManager::smTables.movieMap[70] = 52;
        StripRig r("movies-reopen", "HUDComicsMoviesOp", MoviesBlock({0, 1, 70}));
        r.Open();
        r.Input(kStripMove, 1.0f);
        r.Input(kStripMove, 1.0f);
        // One move more than the list allows: the selection goes 0, 1, 2 and stays at 2, so the
        // movie strip does not wrap.
        r.Input(kStripMove, 1.0f);
        HUDComicsMoviesOp* p = r.P<HUDComicsMoviesOp>();
        EXPECT_EQ(p->GetSelected(), 2) << "held at the last item";
        r.Input(kStripConfirm);
        uint32_t covered = 1;
        r.sb.Send(r.page, GameMessages::kMsg_TransitionCovered, StripBytes(covered));
        EXPECT_TRUE(p->IsUnlocked(2));
        EXPECT_FALSE(p->IsViewed(2)) << "id 70 lies past the 64 viewed bits";
        // Names the movie by its key, 70, and not by its list position, 2.
        MovieEndedData ended{70, 0};
        r.sb.Send(r.page, GameMessages::kMsg_MovieEnded, StripBytes(ended));
        r.Run(1);
        r.Input(kStripBack);
        EXPECT_EQ(p->GetNextState(), HUDComicsMoviesOp::kState_None);
        r.Closed();
        EXPECT_EQ(r.Count("page movies closed"), 1u);
        r.Open();
        // The same page object is activated again, so the selection has to outlive the close.
        EXPECT_EQ(p->GetSelected(), 2);
        EXPECT_EQ(p->GetCurrentState(), HUDComicsMoviesOp::kState_Idle);
    });
}

TEST(HUDComicsMoviesOp, QuickMovesRunOneFadeAndShowTheLastItem) {
    test::RunInChildProcess([] {
        StripRewards({true, true, true, true});
        StripRig r("movies-quick", "HUDComicsMoviesOp", MoviesBlock({0, 1, 2, 3}));
        r.Open();
        HUDComicsMoviesOp* p = r.P<HUDComicsMoviesOp>();
        // With no frame in between, the selection runs from 0 to 3 before the page can update its
        // details.
        r.Event(kStripMove, 1.0f);
        r.Event(kStripMove, 1.0f);
        r.Event(kStripMove, 1.0f);
        r.Run(2);
        EXPECT_EQ(p->GetSelected(), 3);
        EXPECT_EQ(p->GetDetailsShown(), 3) << "the last selected item's details";
        EXPECT_FALSE(p->IsDetailsFading());
    });
}

TEST(HUDCharacterBiosOp, BiographiesStayLockedAndAFittingTextIsNeverRead) {
    for (uint32_t state : {1u, 2u}) {
        SCOPED_TRACE(state);
        test::RunInChildProcess([state] {
            StripRewards({});
            // Has to follow StripRewards, which resets this entry as well. The reward maps are
            // empty here, so this one state decides whether the biographies are open.
            ChallengeManager::smChallengeRewardDesc[ChallengeManager::kNoChallengeReward].uiState = state;
            StripRig r(state == 1 ? "bios-locked" : "bios-open", "HUDCharacterBiosOp", MoviesBlock({0, 1}));
            // Set before Open, so full scroll input is already held from the first frame the page
            // is active.
            r.scroll = 1.0f;
            r.Open();
            r.Run(10);
            HUDCharacterBiosOp* p = r.P<HUDCharacterBiosOp>();
            EXPECT_EQ(p->IsUnlocked(0), state == 2);
            // -1 means no details are shown, as for a locked biography.
            EXPECT_EQ(p->GetDetailsShown(), state == 2 ? 0 : -1);
            EXPECT_EQ(p->GetLastPrompt(), HUDCharacterBiosOp::kPromptNone);
            EXPECT_FALSE(p->IsViewed(0)) << "a text that fits cannot scroll";
            EXPECT_EQ(r.Count("bio 0 read"), 0u);
        });
    }
}

TEST(HUDConceptArtOp, PagingWrapsToUnlockedPicturesAndRefusesWhenAlone) {
    struct Case {
        std::vector<bool> unlocked;
        // `from` is the starting picture and `step` the direction; a `found` of -1 means no other
        // unlocked picture exists.
        int32_t from, step, found;
    };
    // Second row: from 2 stepping -1, picture 1 is locked and 0 is open, so 0 is found. Third row:
    // 2 and 0 are both locked and the search returns to 1, giving -1.
    const Case cases[] = {
        {{true, true, false, false}, 1, 1, 0},   // every later picture locked: wraps to the first
        {{true, false, true, false}, 2, -1, 0},
        {{false, true, false}, 1, 1, -1},        // alone: back at itself
        {{true, true, true}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        test::RunInChildProcess([&c] {
            StripRewards(c.unlocked);
            std::vector<std::pair<uint32_t, uint32_t>> pictures;
            // Gallery index and list position are made equal, so the flags in `unlocked` line up
            // with the positions FindUnlocked returns.
            for (uint32_t i = 0; i < c.unlocked.size(); ++i) pictures.push_back({i, 0});
            StripRig r("art-wrap", "HUDConceptArtOp", ArtBlock(pictures));
            EXPECT_EQ(r.P<HUDConceptArtOp>()->FindUnlocked(c.from, c.step), c.found);
        });
    }
}

TEST(HUDConceptArtOp, TheViewerOpensPagesDropsTheNextInputAndCloses) {
    test::RunInChildProcess([] {
        StripRewards({true, true, false});
        StripRig r("art-flow", "HUDConceptArtOp", ArtBlock({{0, 0}, {1, 1}, {2, 0}}));
        r.Open();
        HUDConceptArtOp* p = r.P<HUDConceptArtOp>();
        ASSERT_EQ(p->GetCurrentState(), HUDConceptArtOp::kState_Idle);
        r.Input(kStripConfirm);
        EXPECT_EQ(r.Count("art 0 show"), 1u);
        // A picture counts as viewed as soon as it is confirmed, whereas a movie waits for the
        // transition to cover the screen.
        EXPECT_TRUE(p->IsViewed(0));
        r.Run(3);
        EXPECT_EQ(p->GetCurrentState(), HUDConceptArtOp::kState_ShowingContent);
        EXPECT_EQ(r.V()->GetCurrentState(), HUDConceptArtViewer::kState_Viewing);

        // A turn, then an event in the same frame: dropped.
        r.Event(kStripMove, 1.0f);
        EXPECT_EQ(p->GetSelected(), 1);
        EXPECT_EQ(r.Count("art 1 next"), 1u);
        // Without the drop this would go back to picture 0, which is unlocked, so staying at 1
        // proves the event was ignored.
        r.Event(kStripMove, -1.0f);
        EXPECT_EQ(p->GetSelected(), 1) << "the input after a turn is dropped";
        r.Run(1);
        // Right from 1: 2 is locked and 0 is before it; moving right from the last does nothing.
        r.Input(kStripMove, 1.0f);
        // Moving right from 1 passes over locked picture 2 and wraps round to 0.
        EXPECT_EQ(p->GetSelected(), 0);
        r.Run(1);
        r.Input(kStripMove, -1.0f);
        // Picture 1 is unlocked, yet the selection is expected to stay at 0 instead of moving to
        // another picture.
        EXPECT_EQ(p->GetSelected(), 0) << "left from the first picture";
        r.Input(kStripBack);
        r.Run(12);
        EXPECT_EQ(p->GetCurrentState(), HUDConceptArtOp::kState_Idle);
        EXPECT_EQ(r.V()->GetCurrentState(), HUDConceptArtViewer::kState_Disabled);
    });
}

TEST(HUDConceptArtViewer, PagingTwiceCommitsTheFirstAndNarrowLayoutsOverhang) {
    test::RunInChildProcess([] {
        StripRewards({});
        StripRig r("art-viewer", "HUDConceptArtOp", ArtBlock({}));
        HUDConceptArtViewer::SendEnable(r.sb.Handle(r.viewer), {0x100, r.sb.Handle(r.page), 0});
        r.Run(12);
        ASSERT_EQ(r.V()->GetCurrentState(), HUDConceptArtViewer::kState_Viewing);
        HUDConceptArtViewer::SendSetNextImage(r.sb.Handle(r.viewer), {0x200, 1});
        // One frame leaves the change to 0x200 unfinished, so the next request arrives in the
        // middle of it.
        r.Run(1);
        HUDConceptArtViewer::SendSetNextImage(r.sb.Handle(r.viewer), {0x300, 0});
        // No frame runs between the second request and this check, so the commit cannot depend on
        // an update.
        EXPECT_EQ(r.V()->GetShownImage(), 0x200u) << "the first committed at once";
        EXPECT_EQ(r.V()->GetPendingImage(), 0x300u);
        r.Run(15);
        EXPECT_EQ(r.V()->GetShownImage(), 0x300u);
        EXPECT_EQ(r.V()->GetCurrentState(), HUDConceptArtViewer::kState_Viewing);
        // A short record is refused.
        DeferredCallWithArgData plain{DeferredCall::Id<&HUDConceptArtViewer::Enable>(), 0, 0};
        // The id names Enable itself, but no argument record follows it, so the answer of 0 comes
        // from the missing data.
        EXPECT_EQ(r.sb.Send(r.viewer, GameMessages::kMsg_MemberCallWithArg, StripBytes(plain)), 0);
    });
    // LayoutsFor needs just an aspect ratio and an output array, so this part runs without a
    // sandbox or a child process.
    BURect narrow[HUDConceptArtViewer::kLayoutCount], wide[HUDConceptArtViewer::kLayoutCount];
    HUDConceptArtViewer::LayoutsFor(4.0f / 3.0f, narrow);
    HUDConceptArtViewer::LayoutsFor(5.0f / 3.0f, wide);
    EXPECT_FLOAT_EQ(narrow[1].x, -0.165f);
    // Layout 1 runs from -0.165 to 1.165, a width of 1.33 that overhangs both sides equally.
    EXPECT_NEAR(narrow[1].x + narrow[1].width, 1.165f, 1e-6f);
    EXPECT_FLOAT_EQ(wide[1].x, 0.0f);
    EXPECT_FLOAT_EQ(wide[2].width, 1.0f);
}

// A block as the engine hands it: its size word first.
std::vector<uint8_t> StripSized(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> b(4 + bytes.size());
    // The size counts its own four bytes: 100 bytes of content give a size word of 104.
    const uint32_t n = uint32_t(b.size());
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, bytes.data(), bytes.size());
    return b;
}

TEST(GalleryStripPage, DescriptorsOutsideTheBlockListNothing) {
    const std::vector<uint8_t> good = StripSized(MoviesBlock({0, 1, 2}));
    GalleryItemsBlock out;
    EXPECT_TRUE(GalleryStripPage::ParseItems(good.data(), good.size(), HUDComicsMoviesOp::kLayout, out));
    EXPECT_EQ(out.items.size(), 3u);
    EXPECT_EQ(out.items[2].uiKey, 2u);
    EXPECT_EQ(out.uiLockedTitle, 0x2001u);
    // 0 and 3 bytes cannot hold the size word, 20 bytes end early in the block, and the last cut
    // is a single byte short.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), good.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> b(good.begin(), good.begin() + long(cut));
        // Rewrites the size word to match the cut, so the refusal has to come from checking the
        // contents against the block and not from a stale size.
        if (b.size() >= 4) {
            const uint32_t n = uint32_t(b.size());
            std::memcpy(b.data(), &n, 4);
        }
        EXPECT_FALSE(GalleryStripPage::ParseItems(b.data(), b.size(), HUDComicsMoviesOp::kLayout, out));
        // `out` still held three items from the good parse, so this also shows that a failed parse
        // clears the list.
        EXPECT_TRUE(out.items.empty());
    }
    // Seventy keys, all zero: the parse still succeeds, repeated keys are accepted, and the list
    // ends at kMaxItems.
    std::vector<uint32_t> many(70);
    const std::vector<uint8_t> big = StripSized(MoviesBlock(many));
    EXPECT_TRUE(GalleryStripPage::ParseItems(big.data(), big.size(), HUDComicsMoviesOp::kLayout, out));
    EXPECT_EQ(out.items.size(), size_t(GalleryStripPage::kMaxItems));
}

}  // namespace
