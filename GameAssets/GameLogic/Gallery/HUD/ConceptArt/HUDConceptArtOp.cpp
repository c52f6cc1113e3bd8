/*
 * Extends the strip page with three states for showing a picture at full size in
 * HUDConceptArtViewer. Confirm on an unlocked item enters ContentFadeIn, which enables the viewer;
 * its kMsg_ConceptArtFadeDone leads to ShowingContent, where moves step through the unlocked
 * pictures. Back enters ContentFadeOut, which disables the viewer, and the same message then
 * returns the page to Idle. Completion and viewed bits are looked up by the item's uiKey, not by
 * its position.
 */
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtOp.h"

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtViewer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kArtMoveInput = 7, kArtBackInput = 10;
constexpr size_t kArtNoField = GalleryItemsLayout::kNoField;

}  // namespace

// Element: 12 gallery index, 16 viewer layout, 20 picture, 24 icon, 28 full image, 32 title,
// 36 text; init: 16 locked title, 20 locked text, 24 locked picture, 28 locked icon.
const GalleryItemsLayout HUDConceptArtOp::kLayout{40, 32, 12, 20, 24, 36, 16, 28, 24, 16, 28, 20};

HUDConceptArtOp::HUDConceptArtOp(void* paramData)
    : GalleryStripPage(kStateCount, paramData, kLayout,
                       Look{"art", kNewMenuConceptArt, kGalleryDetails_Picture, 3, false, false}),
      mhViewer(kInvalidGameObjHandle),
      mucInputPending(0) {
    // The fade states have no update function: they wait for the viewer's message to move on.
    SetStateFn(kState_ContentFadeIn, nullptr, StateFn(&HUDConceptArtOp::EnterContentFadeIn), nullptr);
    SetStateFn(kState_ShowingContent, UpdateFn(&HUDConceptArtOp::UpdateShowingContent),
               StateFn(&HUDConceptArtOp::EnterShowingContent), StateFn(&HUDConceptArtOp::ExitShowingContent));
    SetStateFn(kState_ContentFadeOut, nullptr, StateFn(&HUDConceptArtOp::EnterContentFadeOut), nullptr);
}

bool HUDConceptArtOp::IsUnlocked(uint32_t item) const {
    return item < GetCount() && ChallengeManager::IsCompletedConceptArt(mBlock.items[item].uiKey);
}

bool HUDConceptArtOp::IsViewed(uint32_t item) const {
    return item < GetCount() && BitSet(GameManager::smConceptArtsViewed, kViewedBits, mBlock.items[item].uiKey);
}

bool HUDConceptArtOp::MarkViewed(uint32_t item) {
    return item < GetCount() && SetBit(GameManager::smConceptArtsViewed, kViewedBits, mBlock.items[item].uiKey);
}

GameObjHandle HUDConceptArtOp::Viewer() {
    // A found handle is kept for later calls; a failed search is repeated on the next call.
    if (mhViewer == kInvalidGameObjHandle) mhViewer = frontmenu::Find(frontmenu::kAnyType, HUDConceptArtViewer::kObjectCRC);
    return mhViewer;
}

// Searches in a circle and returns -1 when no item other than the start is unlocked. Adding count
// before the second modulo keeps the index from going negative: with five items, from 0 with step
// -1 gives (-1 + 5) % 5 = 4.
int32_t HUDConceptArtOp::FindUnlocked(int32_t from, int32_t step) const {
    const int32_t count = int32_t(GetCount());
    if (count == 0 || from < 0 || from >= count) return -1;
    for (int32_t i = ((from + step) % count + count) % count; i != from; i = ((i + step) % count + count) % count) {
        if (IsUnlocked(uint32_t(i))) return i;
    }
    return -1;
}

void HUDConceptArtOp::HandleConfirm() {
    uint32_t item;
    if (!Selected(item)) return;
    if (!IsUnlocked(item)) {
        frontmenu::PlayCue(kCueRefuse);
        return;
    }
    frontmenu::PlayCue(frontmenu::kCueConfirm);
    MarkRead(item);
    VK_LOG("gallery", "F%u art %u show", frontmenu::Frame(), item);
    SetNextState(kState_ContentFadeIn);
}

void HUDConceptArtOp::EnterContentFadeIn(uint32_t) {
    uint32_t item;
    if (Selected(item)) {
        const GalleryItemDesc& d = mBlock.items[item];
        HUDConceptArtViewer::SendEnable(Viewer(), {Texture(d.uiImage), frontmenu::Self(), d.uiLayout});
    }
    // Clears the prompts for the length of the fade; EnterShowingContent sets its own.
    frontmenu::SetButtons(0);
}

void HUDConceptArtOp::EnterShowingContent(uint32_t) {
    mucShown = mucFading = 1;
    AnimatedHUD& content = HUDGalleryDetails::smDetails.Content();
    content.ClearFlags(AnimatedHUD::kFlag_Reversed);
    content.AnimReset();
    // Paired with PopInput in ExitShowingContent.
    PushInput();
    frontmenu::SetButtons(kPromptNone);
}

// An update ends the wait that a move started, so input is accepted again.
void HUDConceptArtOp::UpdateShowingContent(float) { mucInputPending = 0; }

void HUDConceptArtOp::ExitShowingContent(uint32_t) {
    PopInput();
    frontmenu::SetButtons(0);
}

void HUDConceptArtOp::EnterContentFadeOut(uint32_t) { HUDConceptArtViewer::SendDisable(Viewer()); }

void HUDConceptArtOp::HandleInputEvent_ShowingContent(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kArtMoveInput: {
            const int32_t count = int32_t(GetCount());
            const bool right = event->fValue > 0.0f;
            // At either end of the list, a move outwards is ignored without a cue. From inside,
            // the search may still wrap: with five items, position 2 and items 3 and 4 locked, a
            // right move lands on 0 if that is unlocked.
            if ((right && miSelected >= count - 1) || (!right && miSelected <= 0)) return;
            const int32_t found = FindUnlocked(miSelected, right ? 1 : -1);
            if (found < 0) {
                frontmenu::PlayCue(kCueRefuse);
                return;
            }
            frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
            miPrevious = miSelected;
            miSelected = found;
            UpdateSelection(false);
            MarkRead(uint32_t(found));
            const GalleryItemDesc& d = mBlock.items[uint32_t(found)];
            VK_LOG("gallery", "F%u art %d next", frontmenu::Frame(), found);
            HUDConceptArtViewer::SendSetNextImage(Viewer(), {Texture(d.uiImage), d.uiLayout});
            // Makes HandleMessage drop the next input event if it comes before an update, so a
            // burst of events can't skip several pictures at once.
            mucInputPending = 1;
            return;
        }
        case kArtBackInput:
            frontmenu::PlayCue(frontmenu::kCueCancel);
            event->ucPassOn = 0;
            SetNextState(kState_ContentFadeOut);
            return;
        default:
            return;
    }
}

int32_t HUDConceptArtOp::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_ConceptArtFadeDone:
            // One message ends both fades, so the current state tells them apart: after
            // ContentFadeIn the picture is showing, otherwise the page goes back to browsing.
            SetNextState(GetCurrentState() == kState_ContentFadeIn ? uint32_t(kState_ShowingContent) : uint32_t(kState_Idle));
            return 1;
        case GameMessages::kMsg_InputEvent: {
            const uint32_t state = GetCurrentState();
            // With a state change pending, the page does not act on input and leaves the event to
            // BaseLogic.
            if (data == nullptr || GetNextState() != state) return BaseLogic::HandleMessage(message, data);
            InputEvent* event = static_cast<InputEvent*>(data);
            if (mucInputPending != 0) {
                mucInputPending = 0;
                // Only ShowingContent drops the event; in Idle the leftover flag is cleared and
                // the event is handled as usual.
                if (state == kState_ShowingContent) return BaseLogic::HandleMessage(message, data);
            }
            if (state == kState_Idle) HandleInputEvent_Idle(event);
            else if (state == kState_ShowingContent) HandleInputEvent_ShowingContent(event);
            // Goes to BaseLogic and past GalleryStripPage, because the input has been dispatched
            // above and must not be handled a second time there.
            return BaseLogic::HandleMessage(message, data);
        }
        default:
            return GalleryStripPage::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDConceptArtOp)
