// HUD element 19: a countdown or count-up clock started by a trigger action. It may open with a
// pulse in the middle of the screen, then slides to its corner; below its warning threshold it
// comes back to the middle and pulses; when it reaches its end value it hides and runs the
// actions of its expiry resource. Writes `gamehud` lines "F<frame> timer show <value>",
// "timer warning" and "timer expired".
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDGenericTimer : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 19;
    static constexpr uint32_t kBaseWindowCRC = 0x42576B04u;
    static constexpr uint32_t kTitleWindowCRC = 0x5353CD1Au;
    static constexpr uint32_t kIntroWindowCRC = 0x648EBCBAu;
    static constexpr uint32_t kSecondsFormatCRC = 0x42576B04u;
    static constexpr uint32_t kMinutesFormatCRC = 0x5B318596u;
    static constexpr uint32_t kCounterFormatCRC = 0x203F2412u;
    static constexpr uint32_t kMoveCurveCRC = 0x09927F42u;
    static constexpr uint32_t kExpiryTag = 0x4F698746u;
    static constexpr uint32_t kStartWords = 12;  // the start action's words from byte 12

    // What the clock shows for a value: the format (0 seconds, 1 minutes, 2 counter) and its
    // up to three numbers.
    struct Shown {
        uint32_t uiFormat;
        uint32_t auiArgs[3];
    };
    static Shown Format(float value, bool counter, float divisor);

    explicit HUDGenericTimer(void* params);
    ~HUDGenericTimer() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Appear() override;
    void Update(float dt) override;

private:
    enum Flag_e : uint32_t {
        kFlag_Pulsing = 1,
        kFlag_Warning = 2,
        kFlag_MovingHome = 4,
        kFlag_Paused = 8,
        kFlag_CountUp = 16,
        kFlag_RealTime = 32,
        kFlag_Counter = 64,
    };
    void Reset();
    void ShowHud(bool show);
    void ReadRects();
    void SetTitleVisible(bool visible);
    void UpdateTimer(float step);
    void UpdatePosition(float step);
    void UpdateScale(float step);
    void StartMove(bool home);
    bool Has(uint32_t f) const { return (muiFlags & f) != 0; }
    void Set(uint32_t f, bool on) { muiFlags = on ? muiFlags | f : muiFlags & ~f; }

    float mfValue;
    float mfBaseScaleX, mfBaseScaleY;  // the text's own scale, which the pulse never goes below
    BURect mHomeRect;
    BURect mIntroRect;
    float mfMoveTimer;
    float mfPulseDuration;
    float mfPulseTimer;
    uint32_t muiFlags;
    float mfWarning;
    float mfAmplitude;
    uint32_t muiExpiryCRC;
    float mfMoveDuration;
    uint32_t muiTitle;
    float mfEnd;
    float mfDivisor;
    uint32_t mauiFormats[3];
};
