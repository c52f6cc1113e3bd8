// Animated HUD windows.
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"

// Drives a HUD window's position, size, colour and rotation from one clock. The AnimSet calls
// store start and end values and raise a flag per animated property; AnimUpdate advances the
// clock, handles delay, turning back and restarting, and hands a normalised time to AnimSetTime.
// That asks Factor for each channel's progress and writes the blended values into the window. A
// time at or below 0 means the animation has not begun, and a time past the duration means it is
// over unless a flag winds it back.
const BXVector4 AnimatedHUD::kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);
const BXVector4 AnimatedHUD::kTransparentWhite(1.0f, 1.0f, 1.0f, 0.0f);
const BXVector4 AnimatedHUD::kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);
const BXVector4 AnimatedHUD::kTransparentBlack(0.0f, 0.0f, 0.0f, 0.0f);

// No property flag is set, so AnimSetTime changes nothing until a setter has been called.
AnimatedHUD::AnimatedHUD()
    : mfTime(0.0f),
      mfDuration(0.0f),
      mfDelay(0.0f),
      mfRotationStart(0.0f),
      mfRotationEnd(0.0f),
      muiFlags(0),
      mStart(0.0f, 0.0f, 1.0f, 1.0f),
      mEnd(0.0f, 0.0f, 1.0f, 1.0f),
      mCenteredStart(0.0f, 0.0f),
      mCenteredEnd(0.0f, 0.0f),
      mColorStart(1.0f, 1.0f, 1.0f, 1.0f),
      mColorEnd(1.0f, 1.0f, 1.0f, 1.0f),
      mapSplines{},
      mahCurves{kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve},
      mhNotify(kInvalidGameObjHandle),
      muiNotifyValue(0) {}

// The clock starts at 0, not at -delay, so the next AnimUpdate with a positive dt begins the
// animation at once; call AnimReset afterwards to have the delay run.
void AnimatedHUD::AnimSetTiming(float duration, float delay) {
    mfDuration = duration;
    mfDelay = delay;
    mfTime = 0.0f;
}

void AnimatedHUD::AnimSetTranslation(const BXVector2& start, const BXVector2& end, ResourceHandle x,
                                     ResourceHandle y) {
    // Clears the splines first, because Factor prefers a spline to a curve handle. The cast
    // selects the spline overload; a call with curve handles would recurse.
    AnimSetTranslation(start, end, static_cast<CubicHermiteSplineBase*>(nullptr), nullptr);
    mahCurves[kChannel_TranslationX] = x;
    mahCurves[kChannel_TranslationY] = y;
}

void AnimatedHUD::AnimSetTranslation(const BXVector2& start, const BXVector2& end, CubicHermiteSplineBase* x,
                                     CubicHermiteSplineBase* y) {
    mStart.x = start.x;
    mStart.y = start.y;
    mEnd.x = end.x;
    mEnd.y = end.y;
    // Only the pointer is kept, so the spline must outlive its use by this window.
    mapSplines[kChannel_TranslationX] = x;
    mapSplines[kChannel_TranslationY] = y;
    muiFlags |= kFlag_Translation;
}

void AnimatedHUD::AnimSetScaling(const BXVector2& startSize, const BXVector2& endSize, ResourceHandle w,
                                 ResourceHandle h) {
    AnimSetScaling(startSize, endSize, static_cast<CubicHermiteSplineBase*>(nullptr), nullptr);
    mahCurves[kChannel_SizeWidth] = w;
    mahCurves[kChannel_SizeHeight] = h;
}

void AnimatedHUD::AnimSetScaling(const BXVector2& startSize, const BXVector2& endSize, CubicHermiteSplineBase* w,
                                 CubicHermiteSplineBase* h) {
    // mStart and mEnd are shared with the translation, which uses only x and y, so the two can be
    // set in either order.
    mStart.width = startSize.x;
    mStart.height = startSize.y;
    mEnd.width = endSize.x;
    mEnd.height = endSize.y;
    mapSplines[kChannel_SizeWidth] = w;
    mapSplines[kChannel_SizeHeight] = h;
    muiFlags |= kFlag_Size;
}

void AnimatedHUD::AnimSetCenteredScaling(const BXVector2& startSize, const BXVector2& endSize, ResourceHandle w,
                                         ResourceHandle h) {
    AnimSetCenteredScaling(startSize, endSize, static_cast<CubicHermiteSplineBase*>(nullptr), nullptr);
    mahCurves[kChannel_SizeWidth] = w;
    mahCurves[kChannel_SizeHeight] = h;
}

void AnimatedHUD::AnimSetCenteredScaling(const BXVector2& startSize, const BXVector2& endSize,
                                         CubicHermiteSplineBase* w, CubicHermiteSplineBase* h) {
    AnimSetScaling(startSize, endSize, w, h);
    // The position is sampled now, so place the window before this call. A window at (200, 100)
    // growing from 100 x 50 to 200 x 100 gets the end position (200 - 50, 100 - 25) = (150, 75),
    // which keeps its centre at (250, 125).
    const BUVector2 pos = GetPos();
    mCenteredStart = BXVector2(pos.x, pos.y);
    mCenteredEnd = BXVector2(pos.x - (endSize.x - startSize.x) * 0.5f, pos.y - (endSize.y - startSize.y) * 0.5f);
    muiFlags |= kFlag_Centered;
}

void AnimatedHUD::AnimSetColor(const BXVector4& start, const BXVector4& end, ResourceHandle curve, bool alphaOnly) {
    AnimSetColor(start, end, static_cast<CubicHermiteSplineBase*>(nullptr), alphaOnly);
    mahCurves[kChannel_Color] = curve;
}

void AnimatedHUD::AnimSetColor(const BXVector4& start, const BXVector4& end, CubicHermiteSplineBase* spline,
                               bool alphaOnly) {
    mColorStart = start;
    mColorEnd = end;
    mapSplines[kChannel_Color] = spline;
    muiFlags |= kFlag_Color;
    // Set or cleared on each call, so the latest colour or alpha call decides which of the two
    // AnimSetTime applies.
    if (alphaOnly) {
        muiFlags |= kFlag_AlphaOnly;
    } else {
        muiFlags &= ~uint32_t(kFlag_AlphaOnly);
    }
}

void AnimatedHUD::AnimSetAlpha(float start, float end, ResourceHandle curve) {
    // The white is only a filler: with alphaOnly set, AnimSetTime reads just the w components and
    // leaves the window's colour alone.
    AnimSetColor(BXVector4(1.0f, 1.0f, 1.0f, start), BXVector4(1.0f, 1.0f, 1.0f, end), curve, true);
}

void AnimatedHUD::AnimSetAlpha(float start, float end, CubicHermiteSplineBase* spline) {
    AnimSetColor(BXVector4(1.0f, 1.0f, 1.0f, start), BXVector4(1.0f, 1.0f, 1.0f, end), spline, true);
}

void AnimatedHUD::AnimSetRotation(float start, float end, CubicHermiteSplineBase* spline) {
    mfRotationStart = start;
    mfRotationEnd = end;
    mapSplines[kChannel_Rotation] = spline;
    muiFlags |= kFlag_Rotation;
}

void AnimatedHUD::AnimSetNotifications(GameObjHandle object, uint32_t value) {
    mhNotify = object;
    // Resolved once here, so Notify later sends to the object found now. The value -1 is kept as
    // it is and turns notifications off.
    if (object != kInvalidGameObjHandle && gpAPIGameObj != nullptr) mhNotify = gpAPIGameObj->GetGameObj(object, nullptr);
    muiNotifyValue = value;
}

// Maps the normalised time to a channel's progress: a spline wins over a curve resource, and with
// neither the progress is t itself. The result is not clamped, so a curve may overshoot the end
// value.
float AnimatedHUD::Factor(uint32_t channel, float t) const {
    if (mapSplines[channel] != nullptr) return mapSplines[channel]->Evaluate(t);
    if (mahCurves[channel] != kNoCurve && gpAPICurve != nullptr) return gpAPICurve->GetYFromXPercent(mahCurves[channel], t);
    return t;
}

void AnimatedHUD::AnimSetTime(float t) {
    // On the way back 0.25 is applied as 0.75, so curves are run through backwards too.
    if ((muiFlags & kFlag_Reversed) != 0) t = 1.0f - t;
    const bool translation = (muiFlags & kFlag_Translation) != 0;
    // Must come before the size step, which reads the position set here when both are active.
    if (translation) {
        const float fx = Factor(kChannel_TranslationX, t), fy = Factor(kChannel_TranslationY, t);
        SetPos(BUVector2(mStart.x + (mEnd.x - mStart.x) * fx, mStart.y + (mEnd.y - mStart.y) * fy));
    }
    if ((muiFlags & kFlag_Size) != 0) {
        const float fw = Factor(kChannel_SizeWidth, t), fh = Factor(kChannel_SizeHeight, t);
        SetSize(mStart.width + (mEnd.width - mStart.width) * fw, mStart.height + (mEnd.height - mStart.height) * fh);
        if ((muiFlags & kFlag_Centered) != 0) {
            // The offset uses the size factors, so the position follows the size on each axis even
            // along a curve. With a start of (200, 100), an end of (150, 75) and both factors at
            // 0.5, it is (-25, -12.5).
            const float dx = (mCenteredEnd.x - mCenteredStart.x) * fw, dy = (mCenteredEnd.y - mCenteredStart.y) * fh;
            if (translation) {
                const BUVector2 pos = GetPos();
                // With a translation the centring offset is added to the position just set;
                // without one it is added to the sampled start, so it does not build up from frame
                // to frame.
                SetPos(BUVector2(pos.x + dx, pos.y + dy));
            } else {
                SetPos(BUVector2(mCenteredStart.x + dx, mCenteredStart.y + dy));
            }
        }
    }
    if ((muiFlags & kFlag_Color) != 0) {
        const float f = Factor(kChannel_Color, t);
        const bool recursive = (muiFlags & kFlag_Recursive) != 0;
        if ((muiFlags & kFlag_AlphaOnly) != 0) {
            // (SetAlpha clamps to 0..1.)
            SetAlpha(mColorStart.w + (mColorEnd.w - mColorStart.w) * f, recursive);
        } else {
            SetColor(BUVector4(mColorStart.x + (mColorEnd.x - mColorStart.x) * f,
                               mColorStart.y + (mColorEnd.y - mColorStart.y) * f,
                               mColorStart.z + (mColorEnd.z - mColorStart.z) * f,
                               mColorStart.w + (mColorEnd.w - mColorStart.w) * f),
                     recursive);
        }
    }
    if ((muiFlags & kFlag_Rotation) != 0) {
        SetRotation(mfRotationStart + (mfRotationEnd - mfRotationStart) * Factor(kChannel_Rotation, t));
    }
}

float AnimatedHUD::AnimGetTime() const {
    // Avoids dividing by a zero duration: the animation then counts as finished as soon as the
    // time is positive. During a delay the time is negative and the result is 0.
    if (!(mfDuration > 0.0f)) return mfTime > 0.0f ? 1.0f : 0.0f;
    const float t = mfTime / mfDuration;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void AnimatedHUD::AnimReset() {
    // A delay of 0.5 sets the time to -0.5, and AnimUpdate does nothing visible until it has
    // climbed above 0.
    mfTime = -mfDelay;
    AnimSetTime(0.0f);
    // With there-and-back the reversed flag only marks the current leg, so it is cleared;
    // otherwise it is the caller's setting and stays.
    if ((muiFlags & kFlag_ThereAndBack) != 0) muiFlags &= ~uint32_t(kFlag_Reversed);
}

void AnimatedHUD::Notify(uint32_t message) {
    if (mhNotify == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The receiver gets the address of a copy, so writing through it cannot change the stored
    // value.
    uint32_t value = muiNotifyValue;
    gpAPILogic->SendMessage(mhNotify, nullptr, message, &value);
}

void AnimatedHUD::AnimUpdate(float dt) {
    if ((muiFlags & kFlag_Paused) != 0) return;
    const float prev = mfTime;
    mfTime += dt;
    if (mfTime <= 0.0f) return;
    // Sent on the step that leaves 0 or below. A turn back sets the time to 0, so the returning
    // leg sends the start message as well.
    if (prev <= 0.0f) Notify(kMsg_HUDAnimStart);
    if ((muiFlags & kFlag_ThereAndBack) != 0 && mfTime > mfDuration) {
        if ((muiFlags & kFlag_Reversed) != 0) {
            muiFlags &= ~uint32_t(kFlag_Reversed);
        } else if ((muiFlags & kFlag_Restart) != 0 || prev < mfDuration) {
            // Without the restart flag the turn needs prev below the duration. After the way back
            // the time stays beyond the duration, so this test keeps a finished animation from
            // setting off again.
            muiFlags |= kFlag_Reversed;
            mfTime = 0.0f;
        }
    }
    if ((muiFlags & kFlag_Restart) != 0 && mfTime > mfDuration) mfTime = -mfDelay;
    // The second test keeps a zero duration out of the division; such an animation goes straight
    // to its end values below.
    if (mfTime <= mfDuration && mfDuration != 0.0f) {
        AnimSetTime(mfTime / mfDuration);
        return;
    }
    if (prev > mfDuration) return;  // the end was applied before
    // Reached once per run: with a duration of 1 and steps of 0.4, the time 1.2 applies the end
    // and sends the message, and at 1.6 prev is already past it. A time exactly equal to the
    // duration is applied above, and the message follows on the next step.
    AnimSetTime(1.0f);
    Notify(kMsg_HUDAnimEnd);
}
