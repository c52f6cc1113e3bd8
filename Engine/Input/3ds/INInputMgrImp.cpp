// The input manager on this platform: the pad, touch panel and debug pad of Platform/Hid.
#include "Engine/Input/3ds/INInputMgrImp.h"

#include <cstring>
#include <new>

#include "Platform/Os/Log.h"

// Fills the 35 values of pad 0 once per frame and keeps last frame's set beside them. Update rolls
// and clears the arrays, then lets the pad, the touch panel and the debug pad write into the
// cleared one. UpdatePad has to come before UpdateDebugPad, which in its bDebugHack mode adds to
// what the pad wrote. The base class's readers reach the same arrays through the tables the
// constructor links. A source that can't be read leaves its values at 0, as if released.
uint8_t bDebugHack = 0;

namespace {

bool sInitFails = false;

struct BitToValue {
    uint32_t bit;
    uint8_t index;
};

// Pad buttons held: 1.0.
const BitToValue kPadButtons[] = {
    {platform::kPad_A, kPadValue_A},         {platform::kPad_B, kPadValue_B},
    {platform::kPad_X, kPadValue_X},         {platform::kPad_Y, kPadValue_Y},
    {platform::kPad_R, kPadValue_R},         {platform::kPad_L, kPadValue_L},
    {platform::kPad_Select, kPadValue_Select}, {platform::kPad_Start, kPadValue_Start},
};

// Debug pad buttons onto 18 to 28.
const BitToValue kDebugButtons[] = {
    {0x10, 18}, {0x40, 19},   {0x8, 20},   {0x20, 21},  {0x200, 22}, {0x2000, 23},
    {0x4, 24},  {0x80, 25},   {0x1000, 26}, {0x400, 27}, {0x800, 28},
};

// Debug pad buttons onto the main buttons while bDebugHack is set.
const BitToValue kDebugHackButtons[] = {
    {0x10, 0}, {0x40, 1}, {0x8, 2}, {0x20, 3}, {0x200, 4}, {0x2000, 5}, {0x1000, 6}, {0x400, 7},
};

// Also listed in kDebugButtons, so outside bDebugHack mode the same press sets value 28 as well.
constexpr uint32_t kDebugToggleBit = 0x800;

// -1 for the first bit, +1 for the second (the second wins), nothing for neither.
void Axis(float* value, uint32_t hold, uint32_t negative, uint32_t positive) {
    // With neither bit held the value stays as it was, which lets the debug pad share an axis with
    // the main pad without resetting it.
    if (hold & negative) *value = -1.0f;
    if (hold & positive) *value = 1.0f;
}

}  // namespace

INInputMgrImp::INInputMgrImp() {
    // Bit 0 stands for pad 0. The tables linked below have a single entry, so no other bit may be
    // set here.
    muiConnectedPads = 1;
    muiPadValueCount = kPadValue_Count;
    // The destructor has to free this with the matching aligned delete. On failure the tables stay
    // null, the base readers answer 0 and Init returns false.
    mpPadBlock = new (std::align_val_t(32), std::nothrow) PadBlock;
    if (mpPadBlock) {
        std::memset(mpPadBlock, 0, sizeof(PadBlock));
        mpPadBlock->pCurrentPad = mpPadBlock->current;
        mpPadBlock->pPreviousPad = mpPadBlock->previous;
        // Two levels: mppPadValues[0][0] is pCurrentPad, which points at current. Both pointers
        // stay fixed, as Update copies the values instead of swapping the arrays.
        mppPadValues[0] = &mpPadBlock->pCurrentPad;
        mppPadValues[1] = &mpPadBlock->pPreviousPad;
    }
}

INInputMgrImp::~INInputMgrImp() {
    // The tables point into the block, so they are cleared before it goes.
    mppPadValues[0] = mppPadValues[1] = nullptr;
    ::operator delete(mpPadBlock, std::align_val_t(32), std::nothrow);
    mpPadBlock = nullptr;
}

void INInputMgrImp::SetInitFailsForTest(bool fails) { sInitFails = fails; }

bool INInputMgrImp::Init() {
    VK_LOG("engine", "init INInputMgr");
    if (sInitFails || !mpPadBlock) return false;
    mPadReader.SetStickClamp(40, 145, platform::kStickClamp_Circle);
    mPadReader.SetNormalizeStickScaleSettings(1.5f, 141);
    return true;
}

const float* INInputMgrImp::GetCurrentPadValues() const { return mpPadBlock ? mpPadBlock->current : nullptr; }

const float* INInputMgrImp::GetPreviousPadValues() const { return mpPadBlock ? mpPadBlock->previous : nullptr; }

void INInputMgrImp::Update(float dt) {
    VK_LOG("passes", "INInputMgrImp::Update %.9g", dt);
    PreUpdate();
    // Without a block the pass still runs PreUpdate and PostUpdate, so the lock stays paired, the
    // masks roll and the message goes out.
    if (mpPadBlock) {
        // The copy has to precede the clear, or the previous values would be lost. The clear
        // matters because the code below writes buttons only when held.
        std::memcpy(mpPadBlock->previous, mpPadBlock->current, sizeof(mpPadBlock->current));
        std::memset(mpPadBlock->current, 0, sizeof(mpPadBlock->current));
        // Taken once, ahead of the three reads that follow.
        platform::HidSample();
        UpdatePad(dt);
        platform::TouchStatus touch;
        if (platform::HidReadTouch(&touch)) {
            mpPadBlock->current[kPadValue_TouchX] = float(touch.x);
            mpPadBlock->current[kPadValue_TouchY] = float(touch.y);
            mpPadBlock->current[kPadValue_Touch] = float(touch.touch);
        }
        UpdateDebugPad(dt);
        const float* v = mpPadBlock->current;
        VK_LOG("input", "frame %u: buttons %g %g %g %g %g %g %g %g dpad %g %g stick %.3f %.3f touch %g (%g, %g)",
               platform::HidFrame(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
               v[17], v[15], v[16]);
    }
    // Comes last because it hands the pad tables to the logic input manager, which should find
    // this frame's values complete.
    PostUpdate();
}

void INInputMgrImp::UpdatePad(float) {
    platform::PadStatus pad;
    if (!mpPadBlock || !mPadReader.ReadLatest(&pad)) return;
    float* v = mpPadBlock->current;
    for (const BitToValue& b : kPadButtons) {
        if (pad.hold & b.bit) v[b.index] = 1.0f;
    }
    // Left gives -1, right +1, and both held give +1, since the second test overwrites the first.
    Axis(&v[kPadValue_DPadX], pad.hold, platform::kPad_Left, platform::kPad_Right);
    Axis(&v[kPadValue_DPadY], pad.hold, platform::kPad_Up, platform::kPad_Down);
    float x, y;
    mPadReader.NormalizeStickWithScale(pad.stickX, pad.stickY, &x, &y);
    v[kPadValue_StickX] = x;
    // Negated to agree with the D-pad, where up is -1.
    v[kPadValue_StickY] = -y;
}

void INInputMgrImp::UpdateDebugPad(float) {
    platform::DebugPadStatus dbg;
    if (!mpPadBlock || !platform::HidReadDebugPad(&dbg)) return;
    float* v = mpPadBlock->current;
    // Here a debug button can only add a press: a main button already at 1 stays at 1 when its
    // debug counterpart is up.
    if (bDebugHack) {
        for (const BitToValue& b : kDebugHackButtons) {
            if (dbg.hold & b.bit) v[b.index] = 1.0f;
        }
        Axis(&v[kPadValue_DPadX], dbg.hold, 0x2, 0x8000);
        Axis(&v[kPadValue_DPadY], dbg.hold, 0x1, 0x4000);
        // Sticks are summed with the main pad and not clamped here: 0.75 and 0.5 give 1.25. The
        // right stick shifts the D-pad values the same way, so these can be fractions.
        v[kPadValue_StickX] += dbg.leftStickX;
        v[kPadValue_StickY] -= dbg.leftStickY;
        v[kPadValue_DPadX] += dbg.rightStickX;
        v[kPadValue_DPadY] -= dbg.rightStickY;
    } else {
        for (const BitToValue& b : kDebugButtons) {
            if (dbg.hold & b.bit) v[b.index] = 1.0f;
        }
        // Values 29 to 34 hold the debug D-pad, left stick and right stick, each as X then Y. They
        // are assigned, not added, because nothing else writes them.
        Axis(&v[29], dbg.hold, 0x2, 0x8000);
        Axis(&v[30], dbg.hold, 0x1, 0x4000);
        v[31] = dbg.leftStickX;
        v[32] = -dbg.leftStickY;
        v[33] = dbg.rightStickX;
        v[34] = -dbg.rightStickY;
    }
    // Tested after the values are written, so the new mode first shows in the next Update. Using
    // trigger instead of hold keeps a long press from toggling every frame.
    if (dbg.trigger & kDebugToggleBit) {
        bDebugHack = bDebugHack ? 0 : 1;
        VK_LOG("input", "debug pad now drives %s", bDebugHack ? "the main pad values" : "its own values");
    }
}
