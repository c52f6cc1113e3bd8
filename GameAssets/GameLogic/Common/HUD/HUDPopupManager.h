// Error popups: any code asks for one of the 18 error messages by number, and the requester
// is told the player's answer (kMsg_PopupResult {answer, type}) or that the popup went away
// without one (kMsg_PopupClosed). Type 1 is the blocking message after which the game cannot
// go on.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

enum ErrorMessageType_e : uint8_t {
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

class HUDPopupManager {
public:
    // Posts kMsg_ShowErrorPopup to the popup manager (nothing, with one `gamesave` line, when
    // there is none). Safe from any thread that may post.
    static void ShowError(ErrorMessageType_e type, GameObjHandle requester);
    static inline GameObjHandle smhMyHandle = kInvalidGameObjHandle;
};
