// Error popups.
#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Turns a numbered error into a modal window and carries the player's answer back to the object
// that asked. ShowError posts a message to the registered manager; HandleMessage passes it to
// Show, which takes a free record, fills that record's own component from the string table and
// hands it to HUDWindowManager. The window id kept in the record is the link back: a result or a
// freed component is matched by it, releases the record and is reported to the requester. The
// manager's handle, the cover window and the blocking input mask are static, so they do not belong
// to one object.
constexpr uint32_t kNoString = 0xFFFFFFFFu;
constexpr uint32_t kHideLowerScreenPriority = 3090;
// Above every window's and menu's input mask.
constexpr uint32_t kBlockingInputPriority = 100;

// The error table: text, title, first and second choice string CRCs.
struct ErrorRow {
    uint32_t text, title, first, second;
};
// Indexed by ErrorMessageType_e, so the rows must stay in the enum's order. The choice columns
// also decide the window: KindOf reads which of them are kNoString, so adding or removing a choice
// string changes the kind of popup.
constexpr ErrorRow kErrors[kErrorMessage_Count] = {
    {0xD28217C8u, 0xFAD19689u, 0x11F2B7A4u, kNoString},       {0x54891973u, 0xFAD19689u, kNoString, kNoString},
    {0x169C1FA6u, 0xFAD19689u, 0x16FC9024u, 0xE9A474FAu}, {0x89A99417u, 0xFAD19689u, 0x0AAC64E0u, 0xE9A474FAu},
    {0xEB1CBF5Du, 0xFAD19689u, kNoString, kNoString},             {0xA2DB9565u, 0xFAD19689u, kNoString, kNoString},
    {0x61D2B7C4u, 0xFAD19689u, 0x3C627B46u, 0xE9A474FAu}, {0xFEA92314u, 0xFAD19689u, kNoString, kNoString},
    {0x7AD919CCu, 0xFAD19689u, 0x3C627B46u, 0xE9A474FAu}, {0xBC1C79EAu, 0x1A4E1DE5u, 0x3C627B46u, 0xE9A474FAu},
    {0x86FABC55u, 0xFAD19689u, kNoString, kNoString},             {0x48A5810Du, 0xFAD19689u, 0xE969A87Au, 0xE9A474FAu},
    {0x63B2074Au, 0xFAD19689u, 0xE969A87Au, 0xE9A474FAu}, {0x6F3CC95Du, 0xFAD19689u, 0xE969A87Au, 0xE9A474FAu},
    {0x7F0DC380u, 0xFAD19689u, 0xE969A87Au, 0xE9A474FAu}, {0x1475F247u, 0x1A4E1DE5u, 0x11F2B7A4u, kNoString},
    {0xD78A6ED4u, 0xE51465B3u, kNoString, kNoString},             {0x1A690404u, 0x2D5F2995u, 0x11F2B7A4u, kNoString},
};

StringHandle FindString(uint32_t crc) { return HUD::FindString(crc); }

}  // namespace

// Type 1 is tested first because its row has no choices and would otherwise come out as a plain
// text popup. Row 0 has a first string but no second and gives yes/no; row 2 has both and gives a
// choice. The range test stands before the table access, and a type past the table counts as text.
uint8_t HUDPopupManager::KindOf(uint8_t type) {
    if (type == 1) return kKind_Blocking;
    if (type >= kErrorMessage_Count || kErrors[type].first == kNoString) return kKind_Text;
    return kErrors[type].second == kNoString ? kKind_YesNo : kKind_Choice;
}

// A string used by several rows, such as the common title, is visited once for each use, so the
// visitor has to cope with repeats.
void HUDPopupManager::VisitStrings(HUD::StringVisitor visit, void* user) {
    for (const ErrorRow& row : kErrors) {
        for (uint32_t crc : {row.text, row.title, row.first, row.second}) {
            if (crc != kNoString) visit(crc, user);
        }
    }
}

// The handles are looked up once here, so Show only has to copy them. Absent strings go through
// the same lookup, with kNoString as their CRC.
HUDPopupManager::HUDPopupManager(void* paramData) : BaseLogic(0, paramData) {
    for (uint32_t i = 0; i < kErrorMessage_Count; ++i) {
        maErrors[i].hText = FindString(kErrors[i].text);
        maErrors[i].hTitle = FindString(kErrors[i].title);
        maErrors[i].hFirst = FindString(kErrors[i].first);
        maErrors[i].hSecond = FindString(kErrors[i].second);
    }
}

HUDPopupManager::~HUDPopupManager() {
    // Windows still open must not keep pointers to this object's components.
    HUDWindowManager::RemoveAllComponents();
    // Cleared only while it still names this object, so that another manager that has registered
    // itself since keeps its place.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr))
        smhMyHandle = kInvalidGameObjHandle;
}

void HUDPopupManager::Init() {
    BaseLogic::Init();
    // ShowError has a target from here on; requests made earlier are logged and lost.
    smhMyHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void HUDPopupManager::ShowError(ErrorMessageType_e type, GameObjHandle requester) {
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("gamesave", "popup %u not shown: no popup manager", unsigned(type));
        return;
    }
    // The pad bytes are written out as zero so that the whole posted block has defined contents.
    const ShowErrorPopupMsg msg{uint8_t(type), {0, 0, 0}, requester};
    gpAPILogic->PostMessage(smhMyHandle, nullptr, GameMessages::kMsg_ShowErrorPopup, &msg, sizeof msg,
                            EngineStates_e(0xFFFFFFFFu));
}

void HUDPopupManager::Show(uint8_t type, GameObjHandle requester) {
    if (type >= kErrorMessage_Count) {
        VK_LOG("gamehud", "popup %u ignored: no such error", type);
        return;
    }
    // A record is free while its window id is kNoString. The index found here also picks the
    // component below, which keeps the components of open windows untouched.
    uint32_t i = 0;
    while (i < kRecordCount && maRecords[i].uiWindowId != kNoString) ++i;
    // With ten popups open the request ends here; only the log tells of it, and the requester gets
    // neither a result nor a closed message.
    if (i == kRecordCount) {
        VK_LOG("gamehud", "popup %u dropped: %u popups open", type, kRecordCount);
        return;
    }
    HUDPopupManager_PopupInfo& r = maRecords[i];
    r.hRequester = requester;
    r.ucType = type;
    r.ucKind = KindOf(type);
    const ErrorPopupInfo& e = maErrors[type];
    BaseWindowComponent* component = nullptr;
    switch (r.ucKind) {
        case kKind_Blocking:
        case kKind_Text: {
            TextWindowComponent& t = maText[i];
            t.Initialize(true, r.ucKind == kKind_Blocking ? kTextWindow_NoInput : kTextWindow_Select);
            t.mcPriority = 2;
            if (r.ucKind == kKind_Blocking) t.mfDelay = -1.0f;
            t.mhText = e.hText;
            t.mahTitles[0] = e.hTitle;
            // The full medium's popup is a notice: the game is neither paused nor busy behind
            // it (only the controls wait for the player to close it).
            if (type == kErrorMessage_Full)
                t.mucFlags &= uint8_t(~(BaseWindowComponent::kFlag_PauseWindow | BaseWindowComponent::kFlag_BusyWindow));
            component = &t;
            break;
        }
        case kKind_YesNo: {
            YesNoWindowComponent& y = maYesNo[i];
            y.Initialize(true);
            y.mcPriority = 2;
            y.mhText = e.hText;
            y.mahTitles[0] = e.hTitle;
            component = &y;
            break;
        }
        default: {
            ChoiceWindowComponent& c = maChoice[i];
            c.Initialize(true);
            c.mcPriority = 2;
            c.mhText = e.hText;
            c.mahTitles[0] = e.hTitle;
            c.SetChoice1String(e.hFirst);
            c.SetChoice2String(e.hSecond);
            // With back disabled the player has to pick one of the two choices. The selection
            // starts on the second, so a confirm without moving does not take the first.
            c.mucBackChoice = kChoice_BackDisabled;
            c.SetSelectedChoice(kChoice_Second);
            component = &c;
            break;
        }
    }
    // Storing the id marks the record as taken, and the result and freed messages are matched
    // against it.
    r.uiWindowId = HUDWindowManager::AddComponent(component);
    VK_LOG("gamehud", "popup %u (kind %u) window 0x%08X", type, r.ucKind, r.uiWindowId);
    // Taken once: the static id stays non-zero, so a further blocking popup adds no second mask.
    if (r.ucKind == kKind_Blocking && smuiBlockingInputMask == 0) {
        // Nothing under the blocking message acts on input any more (the start screen's menu
        // included): the game cannot go on.
        smuiBlockingInputMask = GameStateManager::smInputMask.AddMask(0, kBlockingInputPriority);
    }
    // The cover is also made once, because its static handle outlives this object and a later
    // manager finds it already set.
    if (r.ucKind == kKind_Blocking && gpAPIHUD != nullptr && shHideLowerScreen == kInvalidHUDWndHandle) {
        // The game cannot go on: the lower screen is covered for good.
        // Under the modal window (frame 3100 and up), so that the blocking message stays readable.
        shHideLowerScreen = gpAPIHUD->CreateWnd(2, HUDWndHandle(-3), kHideLowerScreenPriority);
        const HUD cover = HUD::FromHandle(shHideLowerScreen);
        cover.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        cover.SetColor(BUVector4(0.0f, 0.0f, 0.0f, 1.0f), false);
        cover.SetFlag(0x41);
    }
}

int32_t HUDPopupManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_ShowErrorPopup: {
            if (data == nullptr) return 1;
            ShowErrorPopupMsg m;
            // Copied out instead of cast, since memcpy does not need the payload to be aligned.
            std::memcpy(&m, data, sizeof m);
            Show(m.ucType, m.hRequester);
            return 1;
        }
        case GameMessages::kMsg_WindowResult: {
            if (data == nullptr) return 1;
            BaseWindowComponentResult res;
            std::memcpy(&res, data, sizeof res);
            for (HUDPopupManager_PopupInfo& r : maRecords) {
                if (r.uiWindowId != res.uiWindowId) continue;
                // Released before the requester is told, so the slot is already free while the
                // answer is handled. It also keeps a later kMsg_WindowComponentFreed for this
                // window from matching, so an answered popup is not reported as closed as well.
                r.uiWindowId = kNoString;
                uint8_t answer = 0;
                // The two kinds of window number their results differently. A yes/no value of 1
                // and a choice value of 0 both become answer 0, and other values become 1. Text
                // and blocking popups report 0.
                if (r.ucKind == kKind_YesNo) answer = res.ucValue == 1 ? 0 : 1;
                else if (r.ucKind == kKind_Choice) answer = res.ucValue == 0 ? 0 : 1;
                VK_LOG("gamehud", "popup %u answered %u", r.ucType, answer);
                if (r.hRequester != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                    PopupResultMsg out{answer, r.ucType};
                    gpAPILogic->SendMessage(r.hRequester, nullptr, GameMessages::kMsg_PopupResult, &out);
                }
                break;
            }
            return 1;
        }
        case GameMessages::kMsg_WindowComponentFreed: {
            if (data == nullptr) return 1;
            uint32_t id = 0;
            std::memcpy(&id, data, sizeof id);
            for (HUDPopupManager_PopupInfo& r : maRecords) {
                if (r.uiWindowId != id) continue;
                r.uiWindowId = kNoString;
                // The window went away without an answer, and the requester may be gone by then
                // too, so it is told only if it has not been killed.
                const bool alive = r.hRequester != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
                                   !gpAPIGameObj->IsKilled(r.hRequester, nullptr);
                if (alive && gpAPILogic != nullptr) {
                    // The receiver gets a copy, so nothing it writes through the pointer reaches
                    // the record. The window id in it already reads kNoString.
                    HUDPopupManager_PopupInfo copy = r;
                    gpAPILogic->SendMessage(r.hRequester, nullptr, GameMessages::kMsg_PopupClosed, &copy);
                }
                break;
            }
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDPopupManager)
