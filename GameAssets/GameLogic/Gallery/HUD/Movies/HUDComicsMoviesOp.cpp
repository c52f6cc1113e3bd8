/*
 * Runs the gallery's movie page on top of the shared strip page. Confirming an unlocked movie
 * starts a covering transition and prepares the movie; playback begins once the transition reports
 * that the screen is covered. The transition is lifted when the movie has started, and the page is
 * restored when it has ended. mucMoviePending spans that whole stretch, and the page takes no
 * input of its own during it.
 */
#include "GameAssets/GameLogic/Gallery/HUD/Movies/HUDComicsMoviesOp.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kMovieMoveInput = 7, kMovieInputMask = 2;
constexpr size_t kMovieNoField = GalleryItemsLayout::kNoField;

void ActivateWindow(const HUD& w, bool on) {
    if (w.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->Activate(w.GetHandle(), on);
}

}  // namespace

// Element: 12 title, 16 movie id, 20 picture, 24 icon, 28 text; init: 16 locked picture, 20
// locked title, 24 locked icon, 28 locked text.
const GalleryItemsLayout HUDComicsMoviesOp::kLayout{32, 12, 16, 20, 24, 28, kMovieNoField, kMovieNoField, 16, 20, 24, 28};

HUDComicsMoviesOp::HUDComicsMoviesOp(void* paramData)
    : GalleryStripPage(kStripStateCount, paramData, kLayout,
                       Look{"movies", kNewMenuMovies, kGalleryDetails_Picture, 3, false, false}),
      mucMoviePending(0) {}

// The two extra windows are bound after the base setup; OnCovered switches them off for the movie
// and OnMovieEnded switches them on again.
void HUDComicsMoviesOp::Init() {
    GalleryStripPage::Init();
    mSelectorWindow.Init(HUDGenericSelector::kBaseCRC);
    mOtherWindow.Init(kOtherWindowCRC);
}

bool HUDComicsMoviesOp::IsUnlocked(uint32_t item) const {
    // The range check comes first and guards the array access; an item out of range counts as
    // locked. IsViewed and MarkViewed follow the same pattern.
    return item < GetCount() && ChallengeManager::IsCompletedMovie(mBlock.items[item].uiKey);
}

bool HUDComicsMoviesOp::IsViewed(uint32_t item) const {
    return item < GetCount() && BitSet(GameManager::smMoviesViewed, kViewedBits, mBlock.items[item].uiKey);
}

bool HUDComicsMoviesOp::MarkViewed(uint32_t item) {
    return item < GetCount() && SetBit(GameManager::smMoviesViewed, kViewedBits, mBlock.items[item].uiKey);
}

float HUDComicsMoviesOp::MoveValue(float eventValue) const {
    const float value = gpAPIInput != nullptr ? gpAPIInput->GetInput(kMovieMoveInput, kMovieInputMask) : 0.0f;
    // The live axis wins over the event: an axis of -0.6 with an event value of 1 gives -0.6. The
    // event value is used when the axis reads 0 or there is no input interface.
    return value != 0.0f ? value : eventValue;
}

void HUDComicsMoviesOp::HandleConfirm() {
    uint32_t item;
    if (!Selected(item)) return;
    if (!IsUnlocked(item)) {
        frontmenu::PlayCue(kCueRefuse);
        return;
    }
    frontmenu::PlayCue(frontmenu::kCueConfirm);
    HUDTransitionScreenData d;
    d.fFadeIn = 0.3f;
    d.fHold = 0.1f;
    d.fFadeOut = 0.3f;
    // Names this page as the requester; the covered message it handles is what starts playback.
    d.hRequester = frontmenu::Self();
    d.uiKind = kTransitionKind;
    HUDManager::ShowTransitionScreen(true, &d);
    // OnCovered ignores covered messages unless this is set.
    mucMoviePending = 1;
    frontmenu::SetButtons(0);
    // Input stays off until OnMovieEnded, so the player cannot move the selection between
    // preparing the movie and playing it.
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    const uint32_t movie = mBlock.items[item].uiKey;
    MoviePlayer::PrepareMovie(movie, kPrepareFlags, frontmenu::Self());
    // Must be tested before OnCovered marks the movie as viewed. A first viewing tells the menu
    // that data has changed, which makes it save on the way out; a repeat does not.
    if (!IsViewed(item)) {
        uint32_t zero = 0;
        SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    }
}

void HUDComicsMoviesOp::OnCovered() {
    uint32_t item;
    // The transition shown when a movie ends also names this page as requester, so a covered
    // message can arrive with no movie waiting. It must not start playback again.
    if (mucMoviePending == 0 || !Selected(item)) return;
    ActivateWindow(mSelectorWindow, false);
    ActivateWindow(mOtherWindow, false);
    HUDGalleryDetails::smDetails.SetVisible(false);
    // The movie counts as viewed as soon as it is about to play, not when it ends. Both new marks
    // on its icon are cleared in the same step.
    MarkViewed(item);
    HUDGalleryIcon::smIcons[item].SetNewHighlight(false);
    HUDGalleryIcon::smIcons[item].SetNewOverlay(false);
    const uint32_t movie = mBlock.items[item].uiKey;
    VK_LOG("gallery", "F%u movie %u play", frontmenu::Frame(), movie);
    MoviePlayer::PlayMovie(movie, kPlayFlags, frontmenu::Self());
}

void HUDComicsMoviesOp::OnMovieEnded() {
    uint32_t item;
    if (Selected(item)) VK_LOG("gallery", "F%u movie %u ended", frontmenu::Frame(), mBlock.items[item].uiKey);
    ActivateWindow(mSelectorWindow, true);
    ActivateWindow(mOtherWindow, true);
    HUDGalleryDetails& details = HUDGalleryDetails::smDetails;
    details.SetVisible(true);
    details.Content().ClearFlags(AnimatedHUD::kFlag_Reversed);
    details.Content().AnimReset();
    // AdvanceSwap reads this pair as a swap already in its second half: the content fades in, then
    // fading is cleared without new details being asked for.
    mucFading = mucShown = 1;
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    HUDTransitionScreenData d;
    d.fFadeOut = 0.3f;
    d.hRequester = frontmenu::Self();
    d.uiKind = kTransitionKind;
    HUDManager::ShowTransitionScreen(true, &d);
    // Cleared last, so a covered message arriving from here on is ignored until the next confirm.
    mucMoviePending = 0;
    UpdateButtonHelper();
}

void HUDComicsMoviesOp::CloseStrip() {
    GalleryStripPage::CloseStrip();
    // HandleConfirm prepares movies in the player, so closing the page also flushes them.
    MoviePlayer::FlushAllMovies();
}

int32_t HUDComicsMoviesOp::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_TransitionCovered: {
            uint8_t covered = 0;
            // The first byte of the payload says whether the screen is covered; a null payload
            // counts as not covered.
            if (data != nullptr) std::memcpy(&covered, data, 1);
            if (covered != 0) OnCovered();
            return 1;
        }
        case GameMessages::kMsg_MovieStarted: {
            HUDTransitionScreenData d;
            d.fFadeOut = 0.2f;
            // The cover is taken away only once the movie has started, so the page being switched
            // off behind it is not seen.
            HUDManager::ShowTransitionScreen(false, &d);
            return 1;
        }
        case GameMessages::kMsg_MovieEnded:
            OnMovieEnded();
            return 1;
        default:
            return GalleryStripPage::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDComicsMoviesOp)
