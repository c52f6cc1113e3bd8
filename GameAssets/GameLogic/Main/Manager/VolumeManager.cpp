// The volume categories' fades.
#include "GameAssets/GameLogic/Main/Manager/VolumeManager.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Blends timed volume changes into one gain per audio category and hands it to the audio
// interface. The tables are static, so requests can be stored before the manager object exists;
// Init then picks them up through smbUpdateCategories. Each update advances the fades, multiplies
// every modifier in use into its category's entry, sends the products and sets them back to 1.0.
// That flag keeps the object updating, and when no fade is left it drops and the object sleeps.
// Adding or removing a modifier raises it again and sends the wake message.
VolumeManager::VolumeModifier VolumeManager::smCatModifiers[kMaxModifiers];
VolumeManager::NewVolume VolumeManager::smNewCatVolumes[kMaxCategories];
bool VolumeManager::smbUpdateCategories = false;
uint32_t VolumeManager::smuiRegisteredCategories = 0;
GameObjHandle VolumeManager::smhHandle = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kSilentDb = -100.0f;

// A free modifier has gain 1.0 and no category or slot. ucFree alone decides whether an entry is
// in use.
VolumeManager::VolumeModifier FreeModifier() {
    return {kNone, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, false, kNone, 255, VolumeManager::kFade_None,
            VolumeManager::kVolume_None};
}

// Ten decibels halve or double the gain: -10 gives 0.5, -20 gives 0.25. At -100 the formula would
// still give about 0.001, so the floor is cut to true silence.
float DecibelGain(float db) { return db <= kSilentDb ? 0.0f : std::exp2(db * 0.1f); }

// Before the manager exists this sends nothing, and the raised flag alone carries the request
// until Init.
void Wake() {
    if (gpAPILogic != nullptr && VolumeManager::smhHandle != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(VolumeManager::smhHandle, nullptr, kMsg_VolumeWake, nullptr);
    }
}

void FreeAll() {
    for (VolumeManager::VolumeModifier& m : VolumeManager::smCatModifiers) m = FreeModifier();
    VolumeManager::smuiRegisteredCategories = 0;
    VolumeManager::smbUpdateCategories = false;
}

// Every modifier and category entry starts free.
const bool sFree = [] {
    FreeAll();
    for (VolumeManager::NewVolume& v : VolumeManager::smNewCatVolumes) v = {kNone, 1.0f};
    return true;
}();

}  // namespace

float VolumeManager::GainOf(float value, uint32_t volumeType) {
    return volumeType == kVolume_Gain ? value : DecibelGain(value);
}

VolumeManager::VolumeManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&VolumeManager::UpdateVolume), nullptr, nullptr);
}

VolumeManager::~VolumeManager() {
    // The handle is cleared only if it is still this object's, so destroying an old manager cannot
    // disconnect a newer one.
    if (gpAPIGameObj != nullptr && smhHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhHandle = kInvalidGameObjHandle;
    }
}

void VolumeManager::Init() {
    BaseLogic::Init();
    // The count is rebuilt from the table so that it matches the modifiers already in use when
    // this manager starts.
    smuiRegisteredCategories = 0;
    for (uint32_t i = 0; i < kMaxModifiers; ++i) {
        if (smCatModifiers[i].ucFree == 0) ++smuiRegisteredCategories;
    }
    if (gpAPIGameObj != nullptr) {
        smhHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
    // Modifiers added before the manager existed are picked up at once.
    if (smbUpdateCategories) SetNextState(0);
}

int32_t VolumeManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_VolumeWake) {
        if (smbUpdateCategories) SetNextState(0);
    } else if (message == kMsg_RespawnReset || message == kMsg_LevelReload) {
        ResetAllCategories();
    }
    return BaseLogic::HandleMessage(message, data);
}

void VolumeManager::UpdateVolume(float dt) {
    UpdateCategories(dt);
    // 0xFFFF is outside the single state, so no update function runs until a wake message selects
    // state 0 again.
    if (!smbUpdateCategories) SetNextState(0xFFFF);
}

uint32_t VolumeManager::AddVolumeModifier(uint32_t type, float value, float fadeIn, float fadeOut, uint32_t category,
                                          uint32_t volumeType, uint32_t fadeType) {
    // Both a free modifier and a category entry are found before anything is written, so a failed
    // call leaves the tables unchanged.
    if (type != kModifier_Category || category == kNone) return kNoModifier;
    uint32_t index = kNoModifier;
    for (uint32_t i = 0; i < kMaxModifiers && index == kNoModifier; ++i) {
        if (smCatModifiers[i].ucFree != 0) index = i;
    }
    if (index == kNoModifier) return kNoModifier;
    // The category's entry: the one holding it already, else the first free one.
    uint32_t slot = kNone;
    // Entries fill from the front and are not released here, so a category's own entry is met
    // before any free one and no category gets two.
    for (uint32_t i = 0; i < kMaxCategories && slot == kNone; ++i) {
        if (smNewCatVolumes[i].hCategory == category || smNewCatVolumes[i].hCategory == kNone) slot = i;
    }
    if (slot == kNone) return kNoModifier;
    smNewCatVolumes[slot] = {category, 1.0f};
    VolumeModifier& m = smCatModifiers[index];
    // The fade starts at gain 1.0. With target 0.5 and a linear two-second fade-in, the gain after
    // 0.5 s is 0.5 + 0.5 * 0.75 = 0.875.
    m = {category, GainOf(value, volumeType), fadeIn, fadeOut, 1.0f, 1.0f, 0.0f, false, slot, 0, fadeType, volumeType};
    smbUpdateCategories = true;
    ++smuiRegisteredCategories;
    // The manager sleeps once no fade runs, even with modifiers in use (a lasting hush): waking
    // it on the first registration only would leave a modifier added then unapplied.
    Wake();
    return index;
}

// The return starts from the current gain, so removal halfway through a fade-in makes no jump. The
// index belongs to the caller only until the return ends; a later add may hand it out again.
void VolumeManager::RemoveVolumeModifier(uint32_t type, uint32_t index, bool fade) {
    if (type != kModifier_Category || index >= kMaxModifiers) return;
    VolumeModifier& m = smCatModifiers[index];
    m.fTarget = 1.0f;
    m.fStart = m.fCurrent;
    m.fElapsed = 0.0f;
    m.bFadingOut = true;
    m.fFadeTime = fade ? m.fFadeOutTime : 0.0f;
    smbUpdateCategories = true;
    Wake();
}

void VolumeManager::UpdateCategories(float dt) {
    bool fading = false;
    for (VolumeModifier& m : smCatModifiers) {
        if (m.ucFree != 0) continue;
        // The comparison includes equality so that a fade time of 0 still gets one update, which
        // takes the gain straight to its target.
        if (m.fElapsed <= m.fFadeTime) {
            fading = true;
            m.fElapsed += dt;
            const bool out = m.bFadingOut;
            float t;
            if (m.fElapsed >= m.fFadeTime) {
                t = out ? 1.0f : 0.0f;
            } else {
                const float p = m.fElapsed / m.fFadeTime;
                if (m.uiFadeType == kFade_Linear) {
                    t = out ? p : 1.0f - p;
                } else {
                    // The curve is even in decibels, not in gain: a fade-in has covered half its
                    // way at p = 0.1 (-10 dB), while a fade-out reaches half only at p = 0.9.
                    t = DecibelGain(out ? kSilentDb * (1.0f - p) : kSilentDb * p);
                }
            }
            const float before = m.fCurrent;
            m.fCurrent = out ? m.fStart + (m.fTarget - m.fStart) * t : m.fTarget + (m.fStart - m.fTarget) * t;
            // Done means the gain reached or passed its target in the direction it moved. A
            // modifier removed before its first update is already at 1.0, so it is freed at once.
            const bool done = (m.fCurrent >= before && m.fCurrent >= m.fTarget) ||
                              (m.fCurrent <= before && m.fCurrent <= m.fTarget);
            if (done) {
                m.fCurrent = m.fTarget;
                if (out) {
                    // Back at 1.0: its category's product is unchanged by it.
                    m = FreeModifier();
                    if (--smuiRegisteredCategories == 0) smbUpdateCategories = false;
                    continue;
                }
            }
        }
        // Modifiers that finished fading in still count here; gains of 0.5 and 0.8 on one category
        // give 0.4.
        if (m.uiSlot < kMaxCategories) smNewCatVolumes[m.uiSlot].fGain *= m.fCurrent;
    }
    if (!fading) smbUpdateCategories = false;
    // Categories whose modifiers are all gone are sent too, which is how a category gets back to
    // 1.0 after the last removal.
    for (NewVolume& v : smNewCatVolumes) {
        if (v.hCategory == kNone) continue;
        if (gpAPIAudio != nullptr) gpAPIAudio->SetVolumeByCategory(v.hCategory, v.fGain);
        v.fGain = 1.0f;
    }
}

void VolumeManager::ResetAllCategories() {
    // The volumes are restored before FreeAll, which erases the category handles needed for it.
    // Indices held by callers stop being valid here.
    for (const VolumeModifier& m : smCatModifiers) {
        if (m.ucFree == 0 && gpAPIAudio != nullptr) gpAPIAudio->SetVolumeByCategory(m.hCategory, 1.0f);
    }
    FreeAll();
}

GL_LOGIC_FACTORY(VolumeManager)
