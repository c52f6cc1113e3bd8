// The node map's details panel.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeDetailsHUD.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"

namespace {
// Fades in a panel of texts, medal icons and a target for the node last named by a
// kMsg_DetailsNode message. The message stores the node, hides the panel and requests kDisabled,
// whose update waits out kDelay before the fade-in state fills the widgets from ChallengeManager's
// tables. One timer, mfTimer, serves first as the delay and then as the fade clock, so it is set
// back to zero at both hand-overs. Init must have bound the widgets before a state touches them.
ResourceHandle DetailsTexture(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(4, crc) : 0xFFFFFFFFu;
}
// Both 0 and 0xFFFFFFFF count as "no string" and give the invalid handle without a lookup, which
// lets Fill keep its fallback texts.
StringHandle DetailsString(uint32_t crc) { return crc != 0 && crc != 0xFFFFFFFFu ? HUD::FindString(crc) : kInvalidStringHandle; }
}  // namespace

WebOfChallengeDetailsHUD::WebOfChallengeDetailsHUD(void* paramData) : BaseLogic(4, paramData) {
    SetStateFn(kDisabled, UpdateFn(&WebOfChallengeDetailsHUD::UpdateDisabled), StateFn(&WebOfChallengeDetailsHUD::EnterDisabled), nullptr);
    SetStateFn(kTransitionIn, UpdateFn(&WebOfChallengeDetailsHUD::UpdateTransitionIn),
               StateFn(&WebOfChallengeDetailsHUD::EnterTransitionIn), nullptr);
    // State 2 is registered without functions, which keeps the four slots given to BaseLogic
    // filled while kEnabled stays at 3.
    SetStateFn(2, nullptr, nullptr, nullptr);
    SetStateFn(kEnabled, nullptr, StateFn(&WebOfChallengeDetailsHUD::EnterEnabled), nullptr);
}

void WebOfChallengeDetailsHUD::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mBase.Init(0xB9AC8D3Eu);
    mTitle.Init(0x23F527F2u);
    mType.Init(0xD75E64EEu);
    mBody.Init(0xEAB871B4u);
    mBest.Init(0xADAB90BEu);
    maMedals[0].Init(0x61A89C24u);
    maMedals[1].Init(0x63ADC9B6u);
    maMedals[2].Init(0xF7C32A5Au);
    maMedalTexts[0].Init(0x3AEBF1B5u);
    maMedalTexts[1].Init(0x4D752345u);
    mTargetText.Init(0x728B0ECAu);
    mTargetIcon.Init(0xC15A4816u);
    if (mBest.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->TextWndSetAlternateColor(mBest.GetHandle(), 0, BUVector4(1.0f, 0xE6 / 255.0f, 0xDC / 255.0f, 0xDC / 255.0f));
    // The panel starts hidden, and EnterTransitionIn is the place that shows it again, after Fill
    // has set the texts.
    mBase.SetVisible(false);
    if (mBase.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->WndSetParent(mBase.GetHandle(), kHUDWnd_LowerRoot);
    mfTimer = 0.0f;
    SetNextState(kDisabled);
}

void WebOfChallengeDetailsHUD::SetAlphas(float f) const {
    mBase.SetAlpha(f, false);
    for (const HUD* t : {&mTitle, &mType, &mBody}) {
        BUVector4 c = mvColour;
        // The texts' own alpha is multiplied in, so a fade of 0.5 over a colour alpha of 0.8 draws
        // at 0.4. mvColour itself stays unscaled, otherwise repeated calls would darken it step by
        // step.
        c.w = f * mvColour.w;
        t->SetColor(c, false);
    }
}

void WebOfChallengeDetailsHUD::EnterDisabled(uint32_t) { SetAlphas(0.0f); }

void WebOfChallengeDetailsHUD::UpdateDisabled(float dt) {
    // 255 means that no node is selected; the panel then waits here with its timer standing still.
    if (muiNode == 255) return;
    // A package opens the panel in whatever state it is. A challenge needs a valid table index and
    // a status of at least 2; the index is tested first because it guards the table access.
    const bool open = mucChallenge == 0 ||
                      (muiNode < ChallengeManager::kChallengeCount && ChallengeManager::smChallengeDesc[muiNode].uiStatus >= 2);
    if (!open) return;
    mfTimer += dt;
    if (mfTimer >= kDelay) SetNextState(kTransitionIn);
}

void WebOfChallengeDetailsHUD::EnterTransitionIn(uint32_t) {
    // The texts are set before the window becomes visible, so the previous node's contents don't
    // flash up. Fill also resets mvColour, which SetAlphas reads below.
    Fill();
    mBase.SetVisible(true);
    // From here on the timer measures the fade; without the reset it would start at 0.5 or more
    // and the fade would be over at once.
    mfTimer = 0.0f;
    SetAlphas(0.0f);
}

void WebOfChallengeDetailsHUD::UpdateTransitionIn(float dt) {
    // Clamping to kFade makes the last step land on full alpha: the factor 5 is 1 / 0.2, so 0.1 s
    // gives 0.5 and 0.2 s gives 1.0.
    mfTimer = mfTimer + dt < kFade ? mfTimer + dt : kFade;
    SetAlphas(mfTimer * 5.0f);
    if (mfTimer >= kFade) SetNextState(kEnabled);
}

void WebOfChallengeDetailsHUD::EnterEnabled(uint32_t) { SetAlphas(1.0f); }

void WebOfChallengeDetailsHUD::Fill() {
    mvColour = BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
    if (mucChallenge == 0) {
        if (muiNode >= ChallengeManager::kPackageCount) return;
        const ChallengeManager::ChallengeRewardPackageDesc& p = ChallengeManager::smChallengeRewardPackageDesc[muiNode];
        const bool unlocked = p.uiState >= 2;
        // Texts 0 and 1 are the body and title from state 2 on; below that the pair 2 and 3 takes
        // their place.
        mBody.SetText(unlocked ? p.ahTexts[0] : p.ahTexts[2]);
        mTitle.SetText(unlocked ? p.ahTexts[1] : p.ahTexts[3]);
        // These widgets belong to challenges. They must be hidden explicitly because an earlier
        // challenge may have left them visible; the challenge path below sets their visibility
        // again.
        for (const HUD* h : {&mType, &mBest, &maMedals[0], &maMedals[1], &maMedals[2], &maMedalTexts[0], &maMedalTexts[1],
                             &mTargetText, &mTargetIcon}) {
            h->SetVisible(false);
        }
        return;
    }
    if (muiNode >= ChallengeManager::kChallengeCount) return;
    const ChallengeManager::ChallengeDesc& c = ChallengeManager::smChallengeDesc[muiNode];
    // The texts by their record's CRCs where it has them: the table's handles are found when the
    // manager starts, before the screens' strings may be loaded.
    StringHandle title = c.hSubtitle, body = c.hTitle;
    if (const ChallengeDescArgs* rec = ChallengeManager::FindRecordByIndex(muiNode)) {
        const StringHandle t = DetailsString(rec->auiWords[11]), b = DetailsString(rec->auiWords[10]);
        // A handle replaces the table's one when its lookup succeeded, so a string that isn't
        // found leaves the fallback in place, separately for title and body.
        if (t != kInvalidStringHandle) title = t;
        if (b != kInvalidStringHandle) body = b;
    }
    mTitle.SetText(title);
    // Types past the six named ones (type 6) show no type text.
    const uint32_t typeName = TypeNameCRC(c.uiType);
    mType.SetVisible(typeName != 0);
    if (typeName != 0) mType.SetText(DetailsString(typeName));
    mBody.FitText(body);
    // The result runs from 0 for no medal up to 3 and drives both the best-value text and the
    // icons' alpha.
    const uint32_t medal = ChallengeManager::MedalOf(c.uiBest, c.auiLimits);
    mBest.SetVisible(true);
    if (medal > 0) ChallengeManager::SetProgessionStr(muiNode, mBest.GetHandle());
    else mBest.SetText(DetailsString(kNoRecordCRC));
    uint32_t medals[3] = {0x5FDE0AD7u, 0xCFA3F8E2u, 0x4D1239BCu};
    uint32_t target = 0x3C78533Cu, icon = 0xC237D430u;
    bool hasTarget = true;
    // Each type overrides the defaults above where it differs. Type 2 changes the target icon
    // alone, type 5 changes the medals and the icon but keeps the default target text, and type 6
    // uses one texture for the three medals and has no target.
    switch (c.uiType) {
    case 2: icon = 0xB83C59EFu; break;
    case 3:
    case 4:
        medals[0] = 0x9BC13342u, medals[1] = 0x27461760u, medals[2] = 0x616CBA33u;
        target = 0xAAA98FAAu, icon = 0x01D66AB8u;
        break;
    case 5:
        medals[0] = 0x9BC13342u, medals[1] = 0x27461760u, medals[2] = 0x616CBA33u;
        icon = 0xDB873BC4u;
        break;
    case 6:
        medals[0] = medals[1] = medals[2] = 0xDC0A0B09u;
        hasTarget = false;
        break;
    default: break;
    }
    for (uint32_t m = 0; m < 3; ++m) {
        maMedals[m].SetTexture(DetailsTexture(medals[m]));
        // Medals are numbered from 1 here, as 0 means none. A best medal of 2 gives alphas 1.0,
        // 1.0 and 0.3.
        maMedals[m].SetAlpha(MedalAlpha(medal, m + 1), false);
        maMedals[m].SetVisible(true);
    }
    maMedalTexts[0].SetVisible(true);
    maMedalTexts[1].SetVisible(true);
    mTargetText.SetVisible(hasTarget);
    mTargetIcon.SetVisible(hasTarget);
    if (hasTarget) {
        mTargetText.SetText(DetailsString(target), c.uiTarget);
        mTargetIcon.SetTexture(DetailsTexture(icon));
    }
}

int32_t WebOfChallengeDetailsHUD::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DetailsNode) {
        // A message without data counts as handled and leaves the current node as it is.
        if (data == nullptr) return 1;
        ChallengeNodeId id;
        std::memcpy(&id, data, sizeof id);
        muiNode = id.uiIndex;
        muiKind = id.uiKind;
        mucChallenge = id.IsChallenge() ? 1 : 0;
        // EnterDisabled doesn't touch the timer, so it is cleared here. Moving quickly over
        // several nodes therefore restarts the wait each time, and the panel appears for the node
        // where the selection rests.
        mfTimer = 0.0f;
        mBase.SetVisible(false);
        SetNextState(kDisabled);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(WebOfChallengeDetailsHUD)
