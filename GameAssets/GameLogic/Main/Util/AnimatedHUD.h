// AnimatedHUD: a HUD window with a small animation of its own. Over a duration, after an
// optional start delay, it interpolates any of the window's position, size (optionally about
// the window's centre), colour or alpha (optionally over the whole subtree) and rotation, each
// channel linearly, through a Hermite curve or through an engine curve resource. It runs once,
// restarts, goes there and back, or both, and tells a notification object when it starts and
// ends. The owner calls AnimUpdate every frame. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXRect.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class CubicHermiteSplineBase;

class AnimatedHUD : public HUD {
public:
    enum Flags_e : uint32_t {
        kFlag_Paused = 0x1,
        kFlag_Translation = 0x2,
        kFlag_Size = 0x4,
        kFlag_Color = 0x8,
        kFlag_Reversed = 0x10,     // t is applied as 1 - t
        kFlag_Restart = 0x20,      // past the end: again after the delay
        kFlag_AlphaOnly = 0x40,
        kFlag_Recursive = 0x80,    // colour or alpha over the whole subtree
        kFlag_ThereAndBack = 0x100,
        kFlag_Rotation = 0x200,
        kFlag_Centered = 0x400,    // size changes about the window's centre
    };
    enum Channel_e : uint32_t {
        kChannel_TranslationX = 0,
        kChannel_TranslationY,
        kChannel_SizeWidth,
        kChannel_SizeHeight,
        kChannel_Color,
        kChannel_Rotation,
        kChannelCount,
    };
    static constexpr ResourceHandle kNoCurve = 0xFFFFFFFFu;

    static const BXVector4 kOpaqueWhite, kTransparentWhite, kOpaqueBlack, kTransparentBlack;

    AnimatedHUD();
    explicit AnimatedHUD(uint32_t crc) : AnimatedHUD() { Init(crc); }

    // Sets both and the time to 0 (the delay takes effect through AnimReset or a restart).
    void AnimSetTiming(float duration, float delay);
    void AnimSetTranslation(const BXVector2& start, const BXVector2& end, ResourceHandle x = kNoCurve,
                            ResourceHandle y = kNoCurve);
    void AnimSetTranslation(const BXVector2& start, const BXVector2& end, CubicHermiteSplineBase* x,
                            CubicHermiteSplineBase* y);
    void AnimSetScaling(const BXVector2& startSize, const BXVector2& endSize, ResourceHandle w = kNoCurve,
                        ResourceHandle h = kNoCurve);
    void AnimSetScaling(const BXVector2& startSize, const BXVector2& endSize, CubicHermiteSplineBase* w,
                        CubicHermiteSplineBase* h);
    // As AnimSetScaling, keeping the centre the window has now where it is.
    void AnimSetCenteredScaling(const BXVector2& startSize, const BXVector2& endSize, ResourceHandle w = kNoCurve,
                                ResourceHandle h = kNoCurve);
    void AnimSetCenteredScaling(const BXVector2& startSize, const BXVector2& endSize, CubicHermiteSplineBase* w,
                                CubicHermiteSplineBase* h);
    void AnimSetColor(const BXVector4& start, const BXVector4& end, ResourceHandle curve = kNoCurve,
                      bool alphaOnly = false);
    void AnimSetColor(const BXVector4& start, const BXVector4& end, CubicHermiteSplineBase* spline,
                      bool alphaOnly = false);
    void AnimSetAlpha(float start, float end, ResourceHandle curve = kNoCurve);
    void AnimSetAlpha(float start, float end, CubicHermiteSplineBase* spline);
    void AnimSetRotation(float start, float end, CubicHermiteSplineBase* spline = nullptr);
    // The object told of the start and the end (-1: none), with the value it is sent.
    void AnimSetNotifications(GameObjHandle object, uint32_t value);

    void AnimUpdate(float dt);
    // Applies the normalised time t (not clamped: linear channels extrapolate).
    void AnimSetTime(float t);
    // time / duration clamped to 0..1.
    float AnimGetTime() const;
    // Back to the start, with the delay to run.
    void AnimReset();

    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t flags) { muiFlags |= flags; }
    void ClearFlags(uint32_t flags) { muiFlags &= ~flags; }
    float GetTime() const { return mfTime; }

private:
    float Factor(uint32_t channel, float t) const;
    void Notify(uint32_t message);

    float mfTime;
    float mfDuration;
    float mfDelay;
    float mfRotationStart;
    float mfRotationEnd;
    uint32_t muiFlags;
    BXRect mStart;  // translation x, y; size width, height
    BXRect mEnd;
    BXVector2 mCenteredStart;
    BXVector2 mCenteredEnd;
    BXVector4 mColorStart;
    BXVector4 mColorEnd;
    CubicHermiteSplineBase* mapSplines[kChannelCount];
    ResourceHandle mahCurves[kChannelCount];
    GameObjHandle mhNotify;
    uint32_t muiNotifyValue;
};
