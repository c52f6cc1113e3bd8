// The ready-made dialogs of the modal window manager: a message acknowledged with select (or a
// message without input), a yes/no question with two horizontal answers, and a question with
// two vertical answers whose texts the caller sets. Inputs: 7 menu horizontal axis, 8 menu
// vertical axis, 9 select, 10 back; only the frame an input went down counts. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"

// A formatted text: 4,104 bytes (an 8-byte header, then 2,048 UTF-16 code units).
class FormattedTextBuffer {
public:
    static constexpr uint32_t kBytes = 4104;
    static constexpr uint32_t kUnits = 2048;
    // Frees a previous buffer, then formats `format` with the arguments into a new one, at most
    // `maxUnits` code units.
    void Format(StringHandle format, uint32_t maxUnits, va_list args);
    void Free();
    bool Has() const { return mBuffer != nullptr; }
    const char16_t* Text() const;
    uint32_t Length() const { return muiLength; }
    // Buffers alive in the process (tests).
    static inline int smiLive = 0;
    ~FormattedTextBuffer() { Free(); }

private:
    std::unique_ptr<uint8_t[]> mBuffer;
    uint32_t muiLength = 0;
};

enum TextWindowComponentType_e : uint8_t {
    kTextWindow_NoInput = 0,
    kTextWindow_Select = 1,
    kTextWindow_Select2 = 2,
    kTextWindow_Select3 = 3,
};

class TextWindowComponent : public BaseWindowComponent {
public:
    static constexpr uint32_t kContentCRC = 0x078A0EA3u;
    void Initialize(bool callerOwned, TextWindowComponentType_e type);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void SendResult(uint32_t windowId, GameObjHandle requester) override;
    // Formats at most 1,024 characters; shown instead of the text.
    void SetFormattedText(StringHandle format, ...);

    StringHandle mhText = 0xFFFFFFFFu;
    ResourceHandle mhCue = 0xFFFFFFFFu;
    FormattedTextBuffer mBuffer;
    uint8_t mucType = 0;
    bool mbConfirmed = false;
};

class YesNoWindowComponent : public BaseWindowComponent {
public:
    static constexpr uint32_t kContentCRC = 0xF21E67F8u;
    static constexpr uint32_t kTextCRC = 0xE98D66F3u;
    static constexpr uint32_t kNoCRC = 0x85181865u;
    static constexpr uint32_t kYesCRC = 0xC94021DBu;
    void Initialize(bool callerOwned);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void SendResult(uint32_t windowId, GameObjHandle requester) override;

    StringHandle mhText = 0xFFFFFFFFu;
    HUD mNo;
    HUD mYes;
    uint8_t mucSelection = 0;  // 1 yes, 0 no

private:
    void ApplyStyles() const;
};

enum ChoiceWindowComponentResult_e : uint8_t {
    kChoice_Second = 0,
    kChoice_First = 1,
    kChoice_BackDisabled = 2,
};

class ChoiceWindowComponent : public BaseWindowComponent {
public:
    static constexpr uint32_t kContentCRC = 0xE4918F84u;
    static constexpr uint32_t kTextCRC = 0x3095EB80u;
    static constexpr uint32_t kFirstCRC = 0xAF899C73u;
    static constexpr uint32_t kSecondCRC = 0xE829E6A3u;
    static constexpr uint32_t kDefaultChoiceCRC = 0xE9A474FAu;
    void Initialize(bool callerOwned);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void SendResult(uint32_t windowId, GameObjHandle requester) override;
    void SetChoice1String(StringHandle s);
    void SetChoice2String(StringHandle s);
    void SetSelectedChoice(uint8_t choice);
    // Formats at most 2,048 characters; shown instead of the text.
    void SetFormattedText(StringHandle format, ...);

    StringHandle mhText = 0xFFFFFFFFu;
    StringHandle mhChoice1 = 0xFFFFFFFFu;
    StringHandle mhChoice2 = 0xFFFFFFFFu;
    FormattedTextBuffer mBuffer;
    HUD mFirst;
    HUD mSecond;
    uint8_t mucSelection = kChoice_First;
    uint8_t mucBackChoice = kChoice_First;

private:
    void WriteChoices() const;
};
