// Error popups: any code asks for one of the 18 error messages by number, and the requester
// is told the player's answer (kMsg_PopupResult {answer, type}) or that the popup went away
// without one (kMsg_PopupClosed). Type 1 is the blocking message after which the game cannot
// go on.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

enum ErrorMessageType_e : uint8_t {
    kErrorMessage_NoDevice = 0,        // no medium chosen: choose again?
    kErrorMessage_Unusable = 1,        // the medium cannot be used (blocking)
    kErrorMessage_ReadFailed = 2,      // the list or the file could not be read: try again?
    kErrorMessage_DeviceBusy = 3,      // try again?
    kErrorMessage_NoMedium = 4,
    kErrorMessage_MediumChanged = 5,
    kErrorMessage_Damaged = 6,         // damaged data: delete it?
    kErrorMessage_NotSaved = 7,        // a save failed, the previous one is kept
    kErrorMessage_WrongVersion = 8,    // data of another format: delete it?
    kErrorMessage_Unreadable = 9,      // delete it?
    kErrorMessage_Full = 10,           // the medium is full (a notice)
    kErrorMessage_WriteFailed = 11,
    kErrorMessage_WriteProtected = 12,
    kErrorMessage_WriteRemoved = 13,
    kErrorMessage_WriteBusy = 14,
    kErrorMessage_Overwrite = 15,      // overwrite the save?
    kErrorMessage_NewerVersion = 16,   // made by a newer version: kept as it is
    kErrorMessage_Sure = 17,           // really delete?
    kErrorMessage_Count = 18,
};

// The payload of kMsg_ShowErrorPopup.
struct ShowErrorPopupMsg {
    uint8_t ucType;
    uint8_t aucPad[3];
    GameObjHandle hRequester;
};

// The payload of kMsg_PopupResult.
struct PopupResultMsg {
    uint32_t uiAnswer;  // the answer in the low byte
    uint32_t uiType;
};

// One popup: kind 0 text, 1 yes/no, 2 choice, 3 blocking text; window id -1 = free. Each
// record has its own components, so a second popup of a kind never re-initialises the
// component of a window still open.
struct HUDPopupManager_PopupInfo {
    uint8_t ucType = 0;
    uint8_t ucKind = 0;
    GameObjHandle hRequester = kInvalidGameObjHandle;
    uint32_t uiWindowId = 0xFFFFFFFFu;
};

struct ErrorPopupInfo {
    StringHandle hText = 0xFFFFFFFFu;
    StringHandle hTitle = 0xFFFFFFFFu;
    StringHandle hFirst = 0xFFFFFFFFu;
    StringHandle hSecond = 0xFFFFFFFFu;
};

class HUDPopupManager : public BaseLogic {
public:
    static constexpr uint32_t kRecordCount = 10;
    enum Kind_e : uint8_t { kKind_Text = 0, kKind_YesNo = 1, kKind_Choice = 2, kKind_Blocking = 3 };

    explicit HUDPopupManager(void* paramData);
    ~HUDPopupManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Posts kMsg_ShowErrorPopup to the popup manager (nothing, with one `gamesave` line, when
    // there is none). Safe from any thread that may post.
    static void ShowError(ErrorMessageType_e type, GameObjHandle requester);
    static inline GameObjHandle smhMyHandle = kInvalidGameObjHandle;
    // The kind of an error type's popup (type 1 blocking; no first choice text; no second
    // choice yes/no; else a choice).
    static uint8_t KindOf(uint8_t type);
    // Every string of the error table: texts, titles and answers.
    static void VisitStrings(HUD::StringVisitor visit, void* user);

    const HUDPopupManager_PopupInfo& Record(uint32_t i) const { return maRecords[i]; }
    // The window covering the lower screen after the blocking popup (-1 none).
    static inline HUDWndHandle shHideLowerScreen = kInvalidHUDWndHandle;
    // The input mask taken by the blocking popup (0 none); never given back.
    static inline uint32_t smuiBlockingInputMask = 0;

private:
    void Show(uint8_t type, GameObjHandle requester);

    HUDPopupManager_PopupInfo maRecords[kRecordCount];
    ErrorPopupInfo maErrors[kErrorMessage_Count];
    TextWindowComponent maText[kRecordCount];
    YesNoWindowComponent maYesNo[kRecordCount];
    ChoiceWindowComponent maChoice[kRecordCount];
};
