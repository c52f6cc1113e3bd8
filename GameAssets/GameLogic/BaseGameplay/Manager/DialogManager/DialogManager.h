// The level's dialog service: a trigger asks it to play a dialog resource (a parameter block of
// lines, a chance and a TV resource); it builds the line table and hands it to a fresh copy of
// the template dialog player. Up to five dialogs play at once, one per copy; a sixth replaces
// the copy at the next slot. One manager per level; main thread. The `dialog` channel logs
// every play, refusal, roll and killed slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// One line as players and listeners see it (28 bytes).
struct DialogLineData {
    uint32_t hVO = 0xFFFFFFFFu;    // voice-over resource
    uint32_t hAnim = 0xFFFFFFFFu;  // animation resource carried for listeners
    uint8_t ucBone = 255;          // speaker's bone; 255 none
    uint8_t aucPad[3] = {};
    GameObjHandle hSpeaker = kInvalidGameObjHandle;  // -1: the voice-over manager speaks
    float fMinDelay = 0.0f;
    float fMaxDelay = 0.0f;
    uint8_t ucOnTV = 0;
    uint8_t aucPad2[3] = {};
};
static_assert(sizeof(DialogLineData) == 28, "a dialog line is 28 bytes");

// kMsg_DialogInit: the manager's line table for a player (712 bytes).
struct DialogInitData {
    static constexpr uint32_t kMaxLines = 25;
    DialogLineData aLines[kMaxLines];
    uint32_t uiCount = 0;
    uint32_t hDialog = 0xFFFFFFFFu;
    uint32_t hTV = 0xFFFFFFFFu;  // -1: no TV
};
static_assert(sizeof(DialogInitData) == 712, "a dialog's line table is 712 bytes");

// The dialog resource's parameter block (type 21) and its line elements as level data lays them
// out (the lists are u16 self-relative offset and count headers); read through the offsets
// below, never cast.
struct DialogArgsLayout {
    uint32_t auiHeader[3];
    uint32_t Lines;  // GLArgBlockArray of DialogLineArgs
    float fChance;
    uint32_t uiTVCRC;
};
struct DialogLineArgs {
    uint32_t auiHeader[3];
    uint32_t uiVOCRC;
    uint32_t uiBoneCRC;
    uint32_t uiSpeakerCRC;
    float fMinDelay;
    float fMaxDelay;
    uint32_t bOnTV;
    uint32_t PlayActions;  // action list header
    uint32_t EndActions;   // action list header
    uint32_t uiAnimCRC;
};

namespace DialogArgs {
constexpr uint32_t kResourceType = 21;
constexpr uint32_t kOffLines = offsetof(DialogArgsLayout, Lines);
constexpr uint32_t kOffChance = offsetof(DialogArgsLayout, fChance);
constexpr uint32_t kOffTV = offsetof(DialogArgsLayout, uiTVCRC);
constexpr uint32_t kBlockSize = sizeof(DialogArgsLayout);
constexpr uint32_t kLineOffVO = offsetof(DialogLineArgs, uiVOCRC);
constexpr uint32_t kLineOffBone = offsetof(DialogLineArgs, uiBoneCRC);
constexpr uint32_t kLineOffSpeaker = offsetof(DialogLineArgs, uiSpeakerCRC);
constexpr uint32_t kLineOffMinDelay = offsetof(DialogLineArgs, fMinDelay);
constexpr uint32_t kLineOffMaxDelay = offsetof(DialogLineArgs, fMaxDelay);
constexpr uint32_t kLineOffOnTV = offsetof(DialogLineArgs, bOnTV);
constexpr uint32_t kLineOffPlayActions = offsetof(DialogLineArgs, PlayActions);
constexpr uint32_t kLineOffEndActions = offsetof(DialogLineArgs, EndActions);
constexpr uint32_t kLineOffAnim = offsetof(DialogLineArgs, uiAnimCRC);
constexpr uint32_t kLineSize = sizeof(DialogLineArgs);
static_assert(kOffChance == 16 && kOffTV == 20 && kLineOffPlayActions == 36 && kLineSize == 48, "level data's layout");

// A dialog resource's block read through bounds checks: its bytes and the start of line i
// (null when the block, its line array or that element does not lie inside it).
struct View {
    const uint8_t* pBegin = nullptr;
    const uint8_t* pEnd = nullptr;
    uint32_t uiCount = 0;  // line elements inside the block
    bool Open(uint32_t resource);
    const uint8_t* Line(uint32_t i) const;
    uint32_t U32(const uint8_t* at) const;
    float F32(const uint8_t* at) const;
};
}  // namespace DialogArgs

class DialogManager : public BaseLogic {
public:
    static constexpr uint32_t kSlots = 5;
    static constexpr uint32_t kNameCRC = 0xC9EA1307u;
    static constexpr uint32_t kTemplateCRC = 0x166F3336u;
    // Group identifier of speakers asked who really speaks.
    static constexpr uint32_t kRedirectGroupId = 23;

    explicit DialogManager(void* paramData);
    ~DialogManager() override;
    void Init() override;
    void PostInit() override;
    // kMsg_DialogPlayerDone, kMsg_Reset and kMsg_VOHeroDied, then the base.
    int32_t HandleMessage(uint32_t message, void* data) override;
    // kAction_PlayDialog and kAction_StopDialog (both handled, also when nothing was done).
    int32_t HandleAction(DoActionData* data) override;

    static GameObjHandle smhMyHandle;

private:
    struct DialogPlayersCopy {
        GameObjHandle hCopy = kInvalidGameObjHandle;
        uint32_t uiDialogCRC = 0xFFFFFFFFu;
    };
    void PlayDialog(uint32_t crc);
    void KillSlot(uint32_t slot);
    void KillAll();

    DialogPlayersCopy maSlots[kSlots];
    GameObjHandle mhTemplate;
    uint32_t muiNextSlot;
};
