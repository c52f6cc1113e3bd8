// The subtitles of spoken cues and of movies.
#include "GameAssets/GameLogic/Common/Misc/SubtitleManager.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows timed subtitles as a chain of states in the element's second layer. An audio subtitle
// message stores the string, cue and flags and asks for the next-string state, which works out
// when the current sub-string ends. The active state puts the text in the game or the movie window
// and follows the clock of the cue, the movie or the frame. Once the end has passed, the index
// moves on and the next-string state is entered again, or the inactive state after the last
// sub-string. A new message replaces whatever was running.
GL_LOGIC_FACTORY(SubtitleManager)

namespace {

constexpr AudioHandle kSubtitleNoCue = 0xFFFFFFFFu;
constexpr uint32_t kSubtitleLayer = 1;
// The cue states: playing, and waiting to play.
constexpr uint32_t kSubtitleCuePlaying = 3;
constexpr uint32_t kSubtitleCueWaiting = 5;
// The pause kind of movies, which speech subtitles do not freeze for.
constexpr uint32_t kSubtitleMoviePauseKind = 3;

// Used only for the log lines; gives 0 when the engine interface is absent.
uint32_t SubtitleFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

}  // namespace

SubtitleManager::SubtitleManager(void* params)
    : BaseHUDElement(kSubtitleStateCount, params, false, false, 2),
      mGameWindow(),
      mMovieWindow(),
      mTime(0.0f),
      mTimeOffset(0.0f),
      mFlags(0),
      mCue(kSubtitleNoCue),
      mDefaultEnd(0.0f),
      mPrevCue(kSubtitleNoCue),
      mPrevDefaultEnd(0.0f),
      mString(kInvalidStringHandle),
      mStart(0.0f),
      mEnd(0.0f),
      mIndex(0),
      mCount(0),
      mbShowing(0) {
    // Only the active state has an update function. The other two do their work on entry, so the
    // next-string state picks its successor straight from its enter function.
    SetStateFn(kState_SubInactive, nullptr, StateFn(&SubtitleManager::EnterSubInactive), nullptr);
    SetStateFn(kState_NextString, nullptr, StateFn(&SubtitleManager::EnterNextString), nullptr);
    SetStateFn(kState_SubTitleActive, UpdateFn(&SubtitleManager::UpdateSubTitleActive),
               StateFn(&SubtitleManager::EnterSubTitleActive), nullptr);
    SetNextState(kState_SubInactive, kSubtitleLayer);
    mhBaseWindow = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(kBaseWindowCRC) : kInvalidHUDWndHandle;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    if (gpAPIHUD != nullptr) gpAPIHUD->SubTitleSetManager(kGameObjHandle_Self, nullptr);
}

SubtitleManager::~SubtitleManager() { HUDManager::UnsetHUDElementID(kElementId); }

void SubtitleManager::Init() {
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Subtitles);
    mGameWindow.Init(kGameWindowCRC);
    mMovieWindow.Init(kMovieWindowCRC);
    mCue = mPrevCue = kSubtitleNoCue;
    mDefaultEnd = mPrevDefaultEnd = 0.0f;
}

int32_t SubtitleManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_AudioSubTitle) {
        if (data != nullptr) HandleAudioSubTitleMsg(data);
        return 1;
    }
    if (message == kMsg_ClearSubtitles) {
        // No new request is made when the layer is already set to go inactive, so the enter
        // function does not hide everything a second time.
        if (GetNextState(kSubtitleLayer) != kState_SubInactive) SetNextState(kState_SubInactive, kSubtitleLayer);
        return 1;
    }
    return BaseHUDElement::HandleMessage(message, data);
}

void SubtitleManager::HandleAudioSubTitleMsg(const void* data) {
    AudioSubTitle_MsgData msg;
    std::memcpy(&msg, data, sizeof msg);
    // A message without sub-strings changes nothing: a subtitle already on screen carries on.
    if (msg.uiSubStringCount == 0) return;
    // The old cue and duration must be saved before they are overwritten, because the loop test
    // below compares the new message with them.
    mPrevCue = mCue;
    mPrevDefaultEnd = mDefaultEnd;
    mCue = msg.hCue;
    mDefaultEnd = msg.fDuration;
    mString = msg.hString;
    // The count the message gives is only trusted as far as the string itself goes.
    const uint32_t own = gpAPIHUD != nullptr ? gpAPIHUD->SubTitleGetSubStringCount(mString) : 0;
    mCount = msg.uiSubStringCount < own ? msg.uiSubStringCount : own;
    mFlags = msg.uiFlags;
    // A further loop of the same cue shifts its sub-strings by the length of the loops before it,
    // since they are compared with the handle's play time. With a 10 s cue, a sub-string from 2 to
    // 4 s gets an offset of 10 on the second loop and runs from 12 to 14 s; on the third the
    // offset is 20. Another cue, no cue or sequence 0 starts from offset 0.
    if (mCue != kSubtitleNoCue && mCue == mPrevCue && msg.uiSequence != 0) {
        mTimeOffset += mPrevDefaultEnd;
    } else {
        mTimeOffset = 0.0f;
    }
    mIndex = 0;
    mTime = 0.0f;
    if (mCount == 0) {
        SetNextState(kState_SubInactive, kSubtitleLayer);
        return;
    }
    SetNextState(kState_NextString, kSubtitleLayer);
    HUDManager::ShowHUDElement(kElementId, true);
}

void SubtitleManager::EnterSubInactive(uint32_t) {
    HUDManager::ShowHUDElement(kElementId, false);
    mGameWindow.SetVisible(false);
    mMovieWindow.SetVisible(false);
    if (mbShowing != 0) VK_LOG("gamehud", "F%u subtitle off", SubtitleFrame());
    mbShowing = 0;
}

void SubtitleManager::EnterNextString(uint32_t) {
    float start = 0.0f, end = -1.0f;
    // An index past the end, or a sub-string whose times can't be read, ends the whole subtitle
    // rather than skipping to the next one.
    if (gpAPIHUD == nullptr || mIndex >= mCount || !gpAPIHUD->SubTitleGetSubStringTimes(mString, mIndex, &start, &end)) {
        SetNextState(kState_SubInactive, kSubtitleLayer);
        return;
    }
    mStart = start + mTimeOffset;
    // An end of -1 or less means the sub-string has none of its own and lasts for the duration
    // given in the message. The loop offset is added afterwards, so it applies to both cases.
    mEnd = end <= -1.0f ? mDefaultEnd : end;
    mEnd += mTimeOffset;
    // Keeps the end from lying before the start: a start of 5.0 and an end of 4.0 give an end of
    // 5.65.
    if (mEnd < mStart) mEnd = mStart + kMinimumShow;
    SetNextState(kState_SubTitleActive, kSubtitleLayer);
}

void SubtitleManager::EnterSubTitleActive(uint32_t previous) {
    const HUD& shown = IsMovie() ? mMovieWindow : mGameWindow;
    const HUD& other = IsMovie() ? mGameWindow : mMovieWindow;
    // The unused window is emptied and hidden first, so a change between speech and movie never
    // leaves the old line standing in the other window.
    other.ClearText();
    other.SetVisible(false);
    shown.SetSubtitleText(mString, mIndex);
    shown.SetVisible(true);
    // Entered again when the element is activated to appear: the same sub-string, logged once.
    if (previous != kState_NextString) return;
    mbShowing = 1;
    VK_LOG("gamehud", "F%u subtitle %s %u (%.2f to %.2f s)", SubtitleFrame(), IsMovie() ? "movie" : "game", mIndex,
           double(mStart), double(mEnd));
}

void SubtitleManager::UpdateSubTitleActive(float dt) {
    // Returning here leaves the time, index and window as they are. Movie subtitles skip this
    // test.
    if (!IsMovie() && GameStateManager::GetTotalPauseFlagCount(kSubtitleMoviePauseKind) > 0) return;
    if (mCue != kSubtitleNoCue) {
        const uint32_t state = gpAPIAudio != nullptr ? gpAPIAudio->GetHandleState(mCue) : 0;
        // A cue still waiting to play must not be taken for one that has ended, so the text stays
        // up and the clock is left alone. Any state other than waiting or playing, including 0
        // without an audio interface, ends the subtitle.
        if (state == kSubtitleCueWaiting) return;
        if (state != kSubtitleCuePlaying) {
            SetNextState(kState_SubInactive, kSubtitleLayer);
            return;
        }
    }
    if (IsMovie()) {
        if (!MoviePlayer::IsMoviePlaying()) {
            SetNextState(kState_SubInactive, kSubtitleLayer);
            return;
        }
        mTime = MoviePlayer::GetPlayingMovieTime();
    } else if (mCue != kSubtitleNoCue && gpAPIAudio != nullptr) {
        mTime = gpAPIAudio->GetHandleTime(mCue);
        // Volume is checked on each update, so the line disappears while the cue is faint and
        // returns when it is louder; its time runs on meanwhile.
        mGameWindow.SetVisible(gpAPIAudio->GetHandleVolume(mCue) > kHiddenVolume);
    } else if (mCue == kSubtitleNoCue) {
        // A line without an audio handle (a cutscene's sound track) runs on the frame time;
        // without it the line would stay up for good.
        mTime += dt;
    }
    // At most one sub-string is passed per update. If the clock has jumped over several, the
    // following updates step through them one by one.
    if (mTime > mEnd) {
        ++mIndex;
        SetNextState(mIndex < mCount ? kState_NextString : kState_SubInactive, kSubtitleLayer);
    }
}
