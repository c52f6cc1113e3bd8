// The challenge result panel (element 37) and the status placeholder (element 38).
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeResult.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Fills a result window from one info struct and keeps the fade and flash state that animates it.
// Init looks up the windows and strings by CRC, so it has to run before the info message can show
// anything. That message first writes the texts, through a time or a count variant, and then
// either arms the success flash or lays out the medal rows. Fade and flash progress live in static
// members, and on success UpdateScale holds the flash back until UpdateFade has reached full time.
// The second class takes two challenge messages without acting on them.
GL_LOGIC_FACTORY(HUDChallengeResult)
GL_LOGIC_FACTORY(HUDChallengeStatus)

namespace {

constexpr uint32_t kCrNone = 0xFFFFFFFFu;
constexpr uint32_t kCrTextureType = 4;
constexpr uint32_t kCrBaseWindowCRC = 0x6ACACA8Du;
constexpr uint32_t kCrFlashBaseCRC = 0xAD580A7Fu;
constexpr uint32_t kCrFlashBurstCRC = 0xEB2E3F1Au;
constexpr uint32_t kCrFlashMedalCRC = 0x525DA990u;

// Init stores the handle found for entry i in mahWindows[i], so the order here must match the
// window indices that the kWnd_ names stand for.
constexpr uint32_t kCrWindowCRCs[HUDChallengeResult::kWindowCount] = {
    0xC18514C1u, 0x710E549Bu, 0xC1916644u, 0xE1578B4Eu, 0x58AAEE59u, 0x0BF85D08u,
    0x1E5228A1u, 0xA7AF4DB6u, 0xF4FDFEE7u, 0x0AC8A0C1u, 0xB335C5D6u, 0xE0677687u,
    0xAC7A4AC0u, 0x0EE3D0D2u, 0xC1999504u, 0xDF8AB682u, 0x03251F98u,
};

// The strings by role: type names 0..5, objectives formats, time and count captions, formats
// and result texts.
enum CrString_e : uint32_t {
    // SetHUDChallengeInfo adds the type to this index, so the six names must stay consecutive and
    // in type order.
    kCrTypeName0 = 0,  // .. 5
    kCrObjectives01 = 6, kCrObjectives2, kCrObjectives34, kCrObjectives5,
    // The three result texts are reached as kCrTimeResult0 plus the result, and the count texts
    // below work the same way, so neither group may be split or reordered.
    kCrTimeCaption, kCrTimeMedalFormat, kCrTimeResult0, kCrTimeResult1, kCrTimeResult2,
    kCrCountCaption, kCrCountSingle, kCrCountRange, kCrCountResult0, kCrCountResult1, kCrCountResult2,
    kCrStringCount,
};
// Entries follow CrString_e one for one. The array size is fixed by the enum, so a forgotten entry
// would still compile and leave a zero CRC at the end.
constexpr uint32_t kCrStringCRCs[kCrStringCount] = {
    0x098FF423u, 0x1316FFD8u, 0x92D4F5D1u, 0x8765D3C0u, 0x46D00B71u, 0x3D8B2869u,
    0x3EA70363u, 0x2009605Bu, 0xD875ED8Bu, 0xF2CA773Du,
    0x8C5758F3u, 0x9597D198u, 0xFD4BE61Eu, 0x485EEC58u, 0xEA4AFB44u,
    0xF6DAC779u, 0xF61681E1u, 0xC37D0213u, 0x39A75B82u, 0xDA82A624u, 0xD0E7AC79u,
};

// The outer index is the type group and the inner one the medal icon, left in the order of
// kWnd_Icon1 onward. Type 6 gets the same texture for its three icons.
constexpr uint32_t kCrMedalTextures[3][3] = {
    {0x5FDE0AD7u, 0xCFA3F8E2u, 0x4D1239BCu},  // types 0-2
    {0x9BC13342u, 0x27461760u, 0x616CBA33u},  // types 3-5
    {0xDC0A0B09u, 0xDC0A0B09u, 0xDC0A0B09u},  // type 6
};
// Covers types 0 to 5 only, which is why the lookup sits behind its own type check and type 6
// leaves the icon untouched.
constexpr uint32_t kCrTypeIcons[6] = {0xC237D430u, 0xC237D430u, 0xB83C59EFu, 0x01D66AB8u, 0x01D66AB8u, 0xDB873BC4u};
constexpr uint32_t kCrGaugeTime = 0x2D48BA9Eu;
constexpr uint32_t kCrGaugeCount = 0x95B4B194u;

ResourceHandle CrTexture(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCrTextureType, crc) : kCrNone;
}

// Decides which variant fills the rows: types 1 and 4 are counts, and the other known types, 6
// included, are times.
bool CrIsTimeType(uint32_t type) { return type != 1 && type != 4; }

void CrVisible(HUDWndHandle w, bool visible) {
    if (w != kInvalidHUDWndHandle) HUDUtil::SetVisible(w, visible);
}

}  // namespace

// These statics hold what the fade and flash steps work on. ResetStatics puts them back to the
// values given here.
HUDWndHandle HUDChallengeResult::smhBaseWindow = kInvalidHUDWndHandle;
uint8_t HUDChallengeResult::smbFadeIn = 0;
float HUDChallengeResult::smfFadeTime = 0.0f;
uint8_t HUDChallengeResult::smbSuccess = 0;
uint8_t HUDChallengeResult::smbScaleUp = 0;
float HUDChallengeResult::smfScaleTime = 0.0f;
HUDWndHandle HUDChallengeResult::smhFlashHUDBaseWnd = kInvalidHUDWndHandle;
AnimatedHUD HUDChallengeResult::smhFlashHUDWnd;
AnimatedHUD HUDChallengeResult::smhFlashMedalHUDWnd;

HUDChallengeResult::HUDChallengeResult(void* params) : BaseHUDElement(params, false) {
    // Later code tests for the invalid handle before touching a window, so the array must hold it
    // until Init has done its lookups.
    for (HUDWndHandle& w : mahWindows) w = kInvalidHUDWndHandle;
    for (StringHandle& s : mahStrings) s = kCrNone;
    for (uint32_t i = 0; i < 3; ++i) mahRowFormat[i] = kCrNone, mauiRowArg[i] = 0, mabRowRange[i] = false;
}

HUDChallengeResult::~HUDChallengeResult() { HUDManager::UnsetHUDElementID(kElementId); }

// Forgets the windows as well as the progress. Until Init finds them again, UpdateFade still
// counts time but changes no window.
void HUDChallengeResult::ResetStatics() {
    smhBaseWindow = smhFlashHUDBaseWnd = kInvalidHUDWndHandle;
    smbFadeIn = smbSuccess = smbScaleUp = 0;
    smfFadeTime = smfScaleTime = 0.0f;
    smhFlashHUDWnd = AnimatedHUD();
    smhFlashMedalHUDWnd = AnimatedHUD();
}

void HUDChallengeResult::Init() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mbUpdateWhileVisible = 1;
    if (gpAPIHUD != nullptr) {
        for (uint32_t i = 0; i < kWindowCount; ++i) mahWindows[i] = gpAPIHUD->FindHUDWndFromCRC(kCrWindowCRCs[i]);
        // The handle is kept twice: the member serves the appear message, the static one serves
        // the fade steps.
        mhBaseWindow = smhBaseWindow = gpAPIHUD->FindHUDWndFromCRC(kCrBaseWindowCRC);
        for (uint32_t i = 0; i < kCrStringCount; ++i) mahStrings[i] = gpAPIHUD->FindStringFromCRC(kCrStringCRCs[i]);
    }
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                                     : kInvalidGameObjHandle,
                                kHUDLayer_ChallengeResult);
    smhFlashHUDBaseWnd = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(kCrFlashBaseCRC) : kInvalidHUDWndHandle;
    smhFlashHUDWnd.Init(kCrFlashBurstCRC);
    smhFlashMedalHUDWnd.Init(kCrFlashMedalCRC);
    smhFlashHUDWnd.AnimSetTiming(kFlashTime, 0.0f);
    smhFlashMedalHUDWnd.AnimSetTiming(kFlashTime, 0.0f);
    // The present window size is the scale-1 end of the animation, so it can be read only after
    // the window was found. The medal grows to 1.5 times that size and the burst below to 2.7
    // times.
    if (smhFlashMedalHUDWnd.IsValid()) {
        const BUVector2 s = smhFlashMedalHUDWnd.GetSize();
        smhFlashMedalHUDWnd.AnimSetCenteredScaling(BXVector2(s.x, s.y), BXVector2(s.x * 1.5f, s.y * 1.5f));
    }
    if (smhFlashHUDWnd.IsValid()) {
        const BUVector2 s = smhFlashHUDWnd.GetSize();
        smhFlashHUDWnd.AnimSetCenteredScaling(BXVector2(s.x, s.y), BXVector2(s.x * 2.7f, s.y * 2.7f));
    }
    if (gpAPIHUD != nullptr) {
        for (uint32_t i = kWnd_Value1; i <= kWnd_Value3; ++i) {
            if (mahWindows[i] != kInvalidHUDWndHandle)
                gpAPIHUD->TextWndSetAlternateColor(mahWindows[i], 1, BUVector4(0.5f, 0.5f, 0.5f, 1.0f));
        }
    }
}

int32_t HUDChallengeResult::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_HUDAppear) {
        // The payload is a single byte, and a null payload counts as a request to hide.
        const bool on = data != nullptr && *static_cast<const uint8_t*>(data) != 0;
        BaseObject::SetNextState(on ? kState_Visible : kState_Inactive, 0);
        if (gpAPIHUD != nullptr && mhBaseWindow != kInvalidHUDWndHandle) {
            if (on) gpAPIHUD->WndAddFlags(mhBaseWindow, kHUDWndFlag_Visible);
            else gpAPIHUD->WndRemoveFlags(mhBaseWindow, kHUDWndFlag_Visible);
        }
        Activate(on);
        // The appear message ends here and does not reach the base class, while the result info
        // below is applied and then passed on as well.
        return 1;
    }
    if (message == kMsg_SetChallengeResultInfo && data != nullptr) SetHUDChallengeInfo(*static_cast<const HUDChallengeInfo*>(data));
    return BaseHUDElement::HandleMessage(message, data);
}

// Format and first argument are stored before the window check, so they stay current even when the
// row has no window. The second argument is used for the text only.
void HUDChallengeResult::SetRowText(uint32_t row, StringHandle format, uint32_t a, uint32_t b, bool two) {
    mahRowFormat[row] = format;
    mauiRowArg[row] = a;
    const HUDWndHandle w = mahWindows[kWnd_Value1 + row];
    if (gpAPIHUD == nullptr || w == kInvalidHUDWndHandle) return;
    if (two) gpAPIHUD->TextWndSetText(w, format, int(a), int(b));
    else gpAPIHUD->TextWndSetText(w, format, int(a));
}

void HUDChallengeResult::SetHUDChallengeTime(const HUDChallengeInfo& info) {
    const HUD caption = HUD::FromHandle(mahWindows[kWnd_Caption]);
    const HUD gauge = HUD::FromHandle(mahWindows[kWnd_Gauge]);
    caption.SetText(mahStrings[kCrTimeCaption]);
    gauge.SetTexture(CrTexture(kCrGaugeTime));
    for (uint32_t row = 0; row < 3; ++row) {
        uint32_t m = 0, s = 0, h = 0;
        // Medal times arrive in hundredths. The rows show minutes and seconds, and the leftover
        // hundredths are dropped.
        ConvertToTime(info.auiMedalValues[row], m, s, h);
        SetRowText(row, mahStrings[kCrTimeMedalFormat], m, s, true);
    }
    caption.SetVisible(info.ucPauseDetail != 0);
    gauge.SetVisible(info.ucPauseDetail != 0);
    if (info.ucPauseDetail != 0) {
        uint32_t m = 0, s = 0, h = 0;
        ConvertToTime(info.uiDisplayValue, m, s, h);
        // Replaces the plain caption set above. The clamp keeps the index within the three result
        // texts, so a result of 5 would use the third.
        caption.SetText(mahStrings[kCrTimeResult0 + std::min<uint32_t>(info.ucResult, 2)], int(m), int(s));
    }
}

void HUDChallengeResult::SetHUDChallengeNumeral(const HUDChallengeInfo& info) {
    const HUD caption = HUD::FromHandle(mahWindows[kWnd_Caption]);
    const HUD gauge = HUD::FromHandle(mahWindows[kWnd_Gauge]);
    caption.SetText(mahStrings[kCrCountCaption]);
    gauge.SetTexture(CrTexture(kCrGaugeCount));
    const uint32_t* v = info.auiMedalValues;
    // Each row shows its medal's own value when the range below it is empty, else the range's
    // upper end (the value one better than the next medal's). Unsigned arithmetic keeps a 0
    // medal value from dividing or wrapping into a negative number of the format.
    auto row = [&](uint32_t index, uint32_t own, uint32_t above) {
        const uint32_t upper = above > 0 ? above - 1 : 0;
        mabRowRange[index] = own != upper;
        if (own == upper) SetRowText(index, mahStrings[kCrCountSingle], own, 0, false);
        else SetRowText(index, mahStrings[kCrCountRange], upper, 0, false);
    };
    // The first row has no better medal to take a bound from, so uiMedalValue0 plays that part.
    // With values 10, 9, 4 and uiMedalValue0 at 10, the rows show single 10, single 9 (10 - 1),
    // and the range format with 8 (9 - 1).
    mabRowRange[0] = v[0] != info.uiMedalValue0;
    if (v[0] == info.uiMedalValue0) SetRowText(0, mahStrings[kCrCountSingle], v[0], 0, false);
    else SetRowText(0, mahStrings[kCrCountRange], info.uiMedalValue0, 0, false);
    row(1, v[1], v[0]);
    row(2, v[2], v[1]);
    caption.SetVisible(info.ucPauseDetail != 0);
    gauge.SetVisible(info.ucPauseDetail != 0);
    if (info.ucPauseDetail != 0)
        caption.SetText(mahStrings[kCrCountResult0 + std::min<uint32_t>(info.ucResult, 2)], int(info.uiDisplayValue));
}

void HUDChallengeResult::SetHUDChallengeInfo(const HUDChallengeInfo& info) {
    const uint32_t type = info.uiType;
    // For an unknown type the name and description are still written and the row layout below
    // still runs, but type name, values and icons keep their earlier content.
    const bool known = type <= 6;
    if (gpAPIHUD != nullptr) {
        if (mahWindows[kWnd_Name] != kInvalidHUDWndHandle) gpAPIHUD->TextWndSetText(mahWindows[kWnd_Name], info.hName);
        if (mahWindows[kWnd_Description] != kInvalidHUDWndHandle)
            gpAPIHUD->TextWndSetText(mahWindows[kWnd_Description], info.hDescription);
        if (known && mahWindows[kWnd_TypeName] != kInvalidHUDWndHandle)
            gpAPIHUD->TextWndSetText(mahWindows[kWnd_TypeName], type < 6 ? mahStrings[kCrTypeName0 + type] : 0u);
    }
    if (known) {
        if (CrIsTimeType(type)) SetHUDChallengeTime(info);
        else SetHUDChallengeNumeral(info);
        // Maps types 0-2, 3-5 and 6 to the rows of kCrMedalTextures.
        const uint32_t group = type <= 2 ? 0 : (type <= 5 ? 1 : 2);
        for (uint32_t i = 0; i < 3; ++i) HUD::FromHandle(mahWindows[kWnd_Icon1 + i]).SetTexture(CrTexture(kCrMedalTextures[group][i]));
    }
    if (type <= 5) {
        HUD::FromHandle(mahWindows[kWnd_TypeIcon]).SetTexture(CrTexture(kCrTypeIcons[type]));
        const HUD objectives = HUD::FromHandle(mahWindows[kWnd_Objectives]);
        const uint32_t done = info.uiObjectivesDone, total = info.uiObjectivesTotal;
        switch (type) {
            case 0:
            case 1: objectives.SetText(mahStrings[kCrObjectives01], int(done), int(total)); break;
            case 2: objectives.SetText(mahStrings[kCrObjectives2], int(done), int(total)); break;
            case 5: objectives.SetText(mahStrings[kCrObjectives5], int(done), int(total)); break;
            // Reached by types 3 and 4, whose text takes one number. It is capped at the total, so
            // 7 done of 5 shows 5, and a result of 2 shows 0.
            default:
                objectives.SetText(mahStrings[kCrObjectives34], info.ucResult == 2 ? 0 : int(std::min(done, total)));
                break;
        }
    }
    const HUDWndHandle rows[3] = {mahWindows[kWnd_Row1], mahWindows[kWnd_Row2], mahWindows[kWnd_Row3]};
    // Result 2 is the success case: the rows give way to the flash, and the function returns
    // before any row is placed or dimmed.
    if (info.ucResult == 2) {
        for (HUDWndHandle r : rows) CrVisible(r, false);
        for (RowLayout& r : maRows) r.bShown = false;
        // Medals count from 1 and icons from 0, hence the - 1. The texture is read back from the
        // icon window, so this must follow the icon setup above.
        if (info.uiNewMedal >= 1 && info.uiNewMedal <= 3 && gpAPIHUD != nullptr) {
            HUD2dWndParam twoD;
            if (gpAPIHUD->WndGetParam(mahWindows[kWnd_Icon1 + info.uiNewMedal - 1], nullptr, &twoD, nullptr, nullptr))
                smhFlashMedalHUDWnd.SetTexture(twoD.hTexture);
        }
        CrVisible(smhFlashHUDBaseWnd, true);
        smhFlashHUDWnd.AnimReset();
        smhFlashMedalHUDWnd.AnimReset();
        // Arms UpdateScale: it starts growing from time 0 once the fade has finished.
        smbSuccess = 1;
        smbScaleUp = 1;
        smfScaleTime = 0.0f;
        return;
    }
    // A success shown earlier may have left the flash up. Clearing the flag also makes UpdateScale
    // report done at once.
    if (smbSuccess != 0) {
        CrVisible(smhFlashHUDBaseWnd, false);
        smbSuccess = 0;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // With details on, only the row of the new medal stays opaque: medal 2 gives alphas 0.25,
        // 1, 0.25. Without details the three rows are fully opaque.
        const bool bright = info.uiNewMedal == i + 1 || info.ucPauseDetail == 0;
        if (rows[i] != kInvalidHUDWndHandle) HUDUtil::SetWndAlpha(rows[i], bright ? 1.0f : 0.25f);
    }
    const uint32_t* v = info.auiMedalValues;
    // maRows mirrors what the windows are given and is updated even if a window is absent.
    auto show = [&](uint32_t i, bool shown) {
        CrVisible(rows[i], shown);
        maRows[i].bShown = shown;
    };
    auto place = [&](uint32_t i, float x, HUDHAligns_e h) {
        maRows[i].fX = x;
        maRows[i].uiAlign = h;
        if (rows[i] != kInvalidHUDWndHandle) HUDUtil::SetPos(rows[i], x, 0.5f, h, kHUDVAlign_Centre);
    };
    // Medals with equal values share one row, and the later row is the one kept. This test comes
    // first so that three equal values leave just the third row, centred. Values 30, 30, 10 fall
    // to the next branch and show rows two and three at 0.3 and 0.7.
    if (v[1] == v[2]) {
        show(0, false);
        show(1, false);
        show(2, true);
        place(2, 0.5f, kHUDHAlign_Centre);
    } else if (v[0] == v[1]) {
        show(0, false);
        show(1, true);
        show(2, true);
        place(1, 0.3f, kHUDHAlign_Centre);
        place(2, 0.7f, kHUDHAlign_Centre);
    } else {
        for (uint32_t i = 0; i < 3; ++i) show(i, true);
        place(0, 0.0f, kHUDHAlign_Left);
        place(1, 0.5f, kHUDHAlign_Centre);
        place(2, 1.0f, kHUDHAlign_Right);
    }
    // Runs after the layout because it overrides it: result 1 hides the rows just shown and puts
    // up the no-medal window instead.
    const bool noMedal = info.ucResult == 1;
    if (noMedal) {
        for (uint32_t i = 0; i < 3; ++i) show(i, false);
    }
    CrVisible(mahWindows[kWnd_NoMedal], noMedal);
}

void HUDChallengeResult::StartFadeIn() {
    smfFadeTime = 0.0f;
    smbFadeIn = 1;
    if (smhBaseWindow != kInvalidHUDWndHandle) HUDUtil::SetWndAlpha(smhBaseWindow, 0.0f);
}

// Only the direction flips. The time is kept, so a fade-out begun halfway through a fade-in
// continues from the alpha reached.
void HUDChallengeResult::StartFadeOut() { smbFadeIn = 0; }

// Moves the time up or down, clamps it to 0..kFadeTime and returns true when it sits at either
// end.
bool HUDChallengeResult::UpdateFade(float dt) {
    smfFadeTime += smbFadeIn != 0 ? dt : -dt;
    bool done = false;
    if (smfFadeTime <= 0.0f) smfFadeTime = 0.0f, done = true;
    if (smfFadeTime >= kFadeTime) smfFadeTime = kFadeTime, done = true;
    // The factor turns seconds into alpha: 0.15 s gives 0.5 and 0.3 s gives 1.
    if (smhBaseWindow != kInvalidHUDWndHandle) HUDUtil::SetWndAlpha(smhBaseWindow, smfFadeTime * 3.3333333f);
    return done;
}

// Runs the flash up and back down, one step a call, and returns true when nothing is left to play.
// Without a success that is immediately.
bool HUDChallengeResult::UpdateScale(float dt) {
    if (smbSuccess == 0) return true;
    // Holds the flash while the panel is not fully faded in, which includes a fade-out that has
    // begun.
    if (smfFadeTime < kFadeTime) return false;
    smhFlashHUDWnd.SetVisible(true);
    bool done = false;
    if (smbScaleUp != 0) {
        smfScaleTime += dt;
        // The overshoot is cut off at the peak, and the way down starts with the next call.
        if (smfScaleTime >= kFlashTime) smfScaleTime = kFlashTime, smbScaleUp = 0;
    } else {
        smfScaleTime -= dt;
        if (smfScaleTime <= 0.0f) {
            smfScaleTime = 0.0f;
            // Only the burst window is hidden at the end. The medal window stays as it is, back at
            // its starting size.
            smhFlashHUDWnd.SetVisible(false);
            done = true;
        }
    }
    // Converts seconds to animation progress: 0.075 s gives 0.5 and 0.15 s gives 1.
    smhFlashHUDWnd.AnimSetTime(smfScaleTime * 6.6666665f);
    smhFlashMedalHUDWnd.AnimSetTime(smfScaleTime * 6.6666665f);
    return done;
}

// Splits without rounding: 12345 gives 2 minutes, 3 seconds and 45 hundredths. Minutes are not
// wrapped into hours.
void HUDChallengeResult::ConvertToTime(uint32_t hundredths, uint32_t& minutes, uint32_t& seconds, uint32_t& hundredthsOut) {
    minutes = hundredths / 6000;
    seconds = (hundredths / 100) % 60;
    hundredthsOut = hundredths % 100;
}

// ---- element 38 ----
HUDChallengeStatus::HUDChallengeStatus(void* params) : BaseHUDElement(params, false) {}

HUDChallengeStatus::~HUDChallengeStatus() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDChallengeStatus::Init() { BaseHUDElement::Init(); }

int32_t HUDChallengeStatus::HandleMessage(uint32_t message, void* data) {
    // Reports both messages as handled without reading their data, so the base class does not see
    // them.
    if (message == kMsg_UpdateChallengeStatus || message == kMsg_InitChallengeMedal) return 1;
    return BaseHUDElement::HandleMessage(message, data);
}
