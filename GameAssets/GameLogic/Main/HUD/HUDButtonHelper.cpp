// The button help bar.
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns masks and texts, kept per layer, into the bar's line of labels, its frames and its two
// extra lines. Messages change a layer, UpdateBar picks the layer to show, and LayoutLayer
// rebuilds everything for it after ClearFrames has removed the previous frames and effects. Init
// finds the base window before PostInit registers the element and finds the child windows; a reset
// clears the frames and runs PostInit again.
GL_LOGIC_FACTORY(HUDButtonHelper)

uint32_t HUDButtonHelper::kuiBtnHelpstringsCRCs[32];

namespace {

constexpr uint32_t kButtonHelpObjType = 257;
constexpr StringHandle kNoText = kInvalidStringHandle;

// The index is the mask bit: a mask of 0x20001 shows entries 0 and 17. Senders use fixed bits, so
// the order must stay.
constexpr uint32_t kLabelCRCs[32] = {
    0x60EA4847u, 0x9C249268u, 0x5C5B4AA0u, 0x1781E339u, 0x2F582A1Cu, 0xCBBE0292u, 0xAC18243Bu, 0xD7BF83F6u,
    0x1A2097DFu, 0x4A389D80u, 0xB45EC866u, 0x58590087u, 0xFFB24BCCu, 0x8A36BCA0u, 0x04A8AA82u, 0x49DD8EB1u,
    0x9C07FA3Bu, 0xA2777FF7u, 0xBD9495BAu, 0xB0E84C7Bu, 0xCC0EB021u, 0x65653D33u, 0x1A397B7Bu, 0x3A79CC4Eu,
    0xDDBE4EA3u, 0xF4FB9DC5u, 0x38E5BAB4u, 0x3CD20882u, 0x41C12181u, 0x2F3F56DBu, 0x7B94AA08u, 0x90A4BA19u};

uint32_t Len16(const char16_t* s, uint32_t capacity) {
    uint32_t n = 0;
    while (n < capacity && s[n] != 0) ++n;
    return n;
}

// The line as ASCII for the log (other characters as '?').
std::string ButtonHelpAscii(const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s) out += *s >= 0x20 && *s < 0x7F ? char(*s) : '?';
    return out;
}

}  // namespace

// Reads the constant table, so it works before a helper has filled kuiBtnHelpstringsCRCs.
void HUDButtonHelper::VisitStrings(HUD::StringVisitor visit, void* user) {
    visit(kLineFormatCRC, user);
    for (uint32_t crc : kLabelCRCs) visit(crc, user);
}

HUDButtonHelper::HUDButtonHelper(void* params)
    : BaseHUDElement(params, false),
      mauiMask{},
      mauiPriority{kPriorityLayer0, kPriorityLayer1},
      mahTextA{kNoText, kNoText},
      mahTextB{kNoText, kNoText},
      mahEffects{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle},
      muiShownLayer(kLayerCount),
      muiLayouts(0) {
    for (uint32_t i = 0; i < 32; ++i) kuiBtnHelpstringsCRCs[i] = kLabelCRCs[i];
}

// Gives up the element id only if it is still registered to this object; another helper registered
// under the same id keeps its place.
HUDButtonHelper::~HUDButtonHelper() {
    ClearFrames();
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record != nullptr && gpAPIGameObj != nullptr && record->hElement != kInvalidGameObjHandle &&
        record->hElement == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        HUDManager::UnsetHUDElementID(kElementId);
    }
}

// The first matching range wins: bit 17 gives 0xB4AEF665, and bits 14, 15 and 25 to 28 share one
// template.
uint32_t HUDButtonHelper::FrameEffectTemplate(uint32_t bit) {
    if (bit <= 13) return 0x323A84CBu;
    if (bit <= 15) return 0xDDBF043Du;
    if (bit <= 18) return 0xB4AEF665u;
    if (bit <= 23) return 0x16E3D798u;
    if (bit == 24) return 0x7A6439C6u;
    if (bit <= 28) return 0xDDBF043Du;
    return 0;
}

void HUDButtonHelper::Init() {
    mhBaseWindow = gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(kBaseWindowCRC) : kInvalidHUDWndHandle;
    if (mhBaseWindow == kInvalidHUDWndHandle) {
        VK_LOG("gamehud", "button help: no window 0x%08X", kBaseWindowCRC);
    } else {
        // A valid handle can only have come from gpAPIHUD, so the pointer needs no second test.
        gpAPIHUD->WndSetParent(mhBaseWindow, kHUDWnd_LowerRoot);
    }
    BaseHUDElement::Init();
    mauiPriority[0] = kPriorityLayer0;
    mauiPriority[1] = kPriorityLayer1;
}

void HUDButtonHelper::PostInit() {
    muiAppearKind = kKind_Instant;
    muiDisappearKind = kKind_Instant;
    mbUpdateWhileVisible = 1;
    // A reset runs this again: the element keeps its registration (registering again would
    // wrap the base window a second time).
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                       : kInvalidGameObjHandle;
    if (record == nullptr || record->hElement != self) {
        HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Global);
    }
    mContainer.Init(kContainerCRC);
    mLabelLine.Init(kLabelLineCRC);
    mTextA.Init(kTextACRC);
    mTextB.Init(kTextBCRC);
    mContainer.SetVisible(false);
    // Senders must send their masks again after a reset: the bar stays hidden until a layer gets
    // something to show.
    for (uint32_t l = 0; l < kLayerCount; ++l) {
        mauiMask[l] = 0;
        mahTextA[l] = kNoText;
        mahTextB[l] = kNoText;
    }
    muiShownLayer = kLayerCount;
}

int32_t HUDButtonHelper::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_SetButtonHelpMask && data != nullptr) {
        ButtonHelpMaskData d;
        std::memcpy(&d, data, sizeof d);
        // The layer indexes the arrays, so one of 2 or more is logged and dropped. An unchanged
        // mask causes no new layout, while a texts message always does.
        if (d.uiLayer >= kLayerCount) {
            VK_LOG("gamehud", "button help: layer %u ignored", d.uiLayer);
        } else if (d.uiMask != mauiMask[d.uiLayer]) {
            mauiMask[d.uiLayer] = d.uiMask;
            UpdateBar();
        }
    } else if (message == kMsg_SetButtonHelpTexts && data != nullptr) {
        ButtonHelpTextsData d;
        std::memcpy(&d, data, sizeof d);
        if (d.uiLayer >= kLayerCount) {
            VK_LOG("gamehud", "button help: layer %u ignored", d.uiLayer);
        } else {
            mahTextA[d.uiLayer] = d.hTextA;
            mahTextB[d.uiLayer] = d.hTextB;
            UpdateBar();
        }
    } else if (message == kMsg_ButtonHelperReset) {
        // PostInit leaves the frames and effects alone, so they are removed here first.
        ClearFrames();
        PostInit();
    }
    // Handled messages are passed on to the base as well.
    return BaseHUDElement::HandleMessage(message, data);
}

uint32_t HUDButtonHelper::GetFrameCount() const {
    uint32_t n = 0;
    for (const HUD& f : maFrames) n += f.IsValid() ? 1 : 0;
    return n;
}

// Layer 0 hides layer 1: with masks 1 and 0x20 the bar shows label 0, and label 5 appears once
// layer 0 has mask 0 and no texts.
void HUDButtonHelper::UpdateBar() {
    for (uint32_t l = 0; l < kLayerCount; ++l) {
        if (mauiMask[l] != 0 || mahTextA[l] != kNoText || mahTextB[l] != kNoText) {
            LayoutLayer(l);
            mContainer.SetVisible(true);
            muiShownLayer = l;
            return;
        }
    }
    // The frames and effects are kept while the bar is hidden; the next layout, a reset or the
    // destructor removes them.
    mContainer.SetVisible(false);
    muiShownLayer = kLayerCount;
    VK_LOG("gamehud", "button help hidden");
}

void HUDButtonHelper::ClearFrames() {
    for (uint32_t i = 0; i < kFrameSlots; ++i) {
        if (mahEffects[i] != kInvalidGameObjHandle) {
            // The effect was given the frame's address, so it is deactivated and killed before the
            // frame window is destroyed.
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mahEffects[i], nullptr, kMsg_Deactivate, &maFrames[i]);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mahEffects[i], nullptr);
            mahEffects[i] = kInvalidGameObjHandle;
        }
        maFrames[i].Destroy();
    }
}

// Builds the line label by label in bit order. For the first four labels that may have a frame it
// also copies a frame window, sizes it to the label and starts an effect on it.
void HUDButtonHelper::LayoutLayer(uint32_t layer) {
    ClearFrames();
    ++muiLayouts;
    const StringHandle format = HUD::FindString(kLineFormatCRC);
    char16_t line[kLineChars];
    line[0] = 0;
    uint32_t length = 0;
    // The label being formatted: a work buffer, or the stack when none is given.
    char16_t local[kLineChars];
    // The buffer is given back at the end of the method, so the loop must not return early.
    void* work = gpAPIUtil != nullptr ? gpAPIUtil->GetWorkBuffer(kLineChars * sizeof(char16_t)) : nullptr;
    char16_t* scratch = work != nullptr ? static_cast<char16_t*>(work) : local;
    float widths[kFrameSlots] = {};
    uint32_t used = 0;
    float total = 0.0f;
    const uint32_t mask = mauiMask[layer];
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        scratch[0] = 0;
        const StringHandle label = HUD::FindString(kuiBtnHelpstringsCRCs[bit]);
        if (gpAPIString != nullptr) gpAPIString->FormatWString(scratch, kLineChars, label);
        scratch[kLineChars - 1] = 0;
        // n counts the terminator, which becomes the first of the two spaces after the label.
        const uint32_t labelLength = Len16(scratch, kLineChars);
        const uint32_t n = labelLength + 1;
        // A label of 4 characters gives n = 5 and adds 6 units with its two spaces. It fits up to
        // a length of 1017, which becomes 1023, the index left for the terminator.
        if (length + n + 1 >= kLineChars) {
            // No room for the label, its two spaces and the line's end: a tail of X instead.
            while (length < kLineChars - 1) line[length++] = u'X';
            line[length] = 0;
            break;
        }
        std::memcpy(line + length, scratch, labelLength * sizeof(char16_t));
        line[length + labelLength] = u' ';
        line[length + labelLength + 1] = u' ';
        length += n + 1;
        line[length] = 0;
        // Only four frame slots: later labels are written in the line without a frame.
        if (bit >= kFramedBits || used >= kFrameSlots) continue;
        HUD& frame = maFrames[used];
        frame.CreateCopyInParent(kFrameCRC, mLabelLine);
        if (labelLength + 2 < kLineChars) {
            scratch[labelLength] = u' ';
            scratch[labelLength + 1] = u' ';
            scratch[labelLength + 2] = 0;
        }
        // The line's own window serves as the ruler: it is given the single label with its two
        // spaces, measured, and overwritten with the full line after the loop.
        mLabelLine.SetText(format, scratch);
        const float width = mLabelLine.GetStringWidth(nullptr);
        frame.SetWidth(width);
        frame.SetVisible(true);
        widths[used] = width;
        total += width;
        const GameObjHandle effect = gpAPIGameObj != nullptr
                                         ? gpAPIGameObj->FindGameObjFromCRC(kButtonHelpObjType, FrameEffectTemplate(bit))
                                         : kInvalidGameObjHandle;
        // Without a template or a copy the slot has a frame but no effect; ClearFrames skips the
        // invalid handle.
        if (effect != kInvalidGameObjHandle) {
            mahEffects[used] = gpAPIGameObj->Copy(effect, nullptr, nullptr, 0);
            if (mahEffects[used] != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mahEffects[used], nullptr, kMsg_Activate, &frame);
            }
        }
        ++used;
    }
    mLabelLine.SetText(format, line);
    // The row of frames centred under the line.
    float x = 0.5f - total * 0.5f;
    std::string frames;
    for (uint32_t i = 0; i < used; ++i) {
        maFrames[i].SetPosX(x);
        const BURect r = maFrames[i].GetSizeAndPos();
        char text[64];
        std::snprintf(text, sizeof text, " (%.3f,%.3f,%.3f,%.3f)", r.x, r.y, r.width, r.height);
        frames += text;
        x += widths[i];
    }
    // A missing text is cleared and hidden, so a text of the layer shown before does not remain.
    for (auto [hud, text] : {std::pair<HUD*, StringHandle>{&mTextA, mahTextA[layer]}, {&mTextB, mahTextB[layer]}}) {
        if (text != kNoText) {
            hud->SetText(text);
            hud->SetVisible(true);
        } else {
            hud->ClearText();
            hud->SetVisible(false);
        }
    }
    // The priority goes with the layer, 2510 for layer 0 and 1990 for layer 1, and is set on the
    // wrapper window from the registration record.
    const HUDElementData* record = HUDManager::GetElementData(kElementId);
    if (record != nullptr && gpAPIHUD != nullptr) {
        gpAPIHUD->WndSetPriority(record->hWrapper, mauiPriority[layer]);
    }
    if (work != nullptr) gpAPIUtil->FreeWorkBuffer(kLineChars * sizeof(char16_t), work);
    VK_LOG("gamehud", "button help layer %u priority %u: \"%s\" frames %u%s", layer, mauiPriority[layer],
           ButtonHelpAscii(line).c_str(), used, frames.c_str());
}
