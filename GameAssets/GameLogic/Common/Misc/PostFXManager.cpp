// The post effects of the camera lenses: priority stacks per lens and effect, and their blends.
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"

#include <cmath>
#include <cstdio>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Setup and clear calls edit a priority stack kept per lens and effect, and only a change of the
// entry on top reaches the camera. A blend time of 0 sets the camera at once. Otherwise the
// camera's present record becomes the start of a blend, the effect's update flag goes up and the
// manager object is activated. While active it steps the flagged blends, and it goes idle when no
// flag is left. The lens table and flags are static, so requests can be recorded without a manager
// object, but blends advance only through UpdateLenses.
PostFXManager::PostFXLenseData PostFXManager::smLenses[kLenseCount];
// True while a blend of that lens and effect still has steps to run; these flags decide whether
// the manager stays active.
bool PostFXManager::smbUpdate[kLenseCount][kFXTypeCount];
bool PostFXManager::smbIsWorldPaused = false;
GameObjHandle PostFXManager::smhMyHandle = kInvalidGameObjHandle;
// Receives kMsg_PostFXUpdated after each active update and kMsg_PostFXBlendsDone when the last
// blend ends; the invalid handle means nobody is told.
GameObjHandle PostFXManager::smhNotifiedObj = kInvalidGameObjHandle;

namespace {

constexpr float kPostFxHidden = PostFXManager::kOutOfSight;
constexpr float kPostFxEpsilon = 0.000001f;
constexpr uint32_t kMsg_PostFXQuery = 0x1A2EC460u;

uint32_t PostFxFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// A missing object API counts as killed, so no lens can be registered without it and UpdateLenses
// gives up the slots in use.
bool LensKilled(GameObjHandle h) { return gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

// Negative, infinite and NaN times all become 0, which means switch at once: -2 gives 0, 1.5 stays
// 1.5.
float PostFxBlendTime(float time) { return std::isfinite(time) && time > 0.0f ? time : 0.0f; }

float PostFxLerp(float a, float b, float k) { return a + (b - a) * k; }

// What each effect needs: its stack on a lens, the camera's getter and setter, the record
// pushed out of sight, the blend of two records and the log text.
template <class T>
struct Fx;

template <>
struct Fx<PostFx_Fog> {
    static constexpr uint32_t kType = PostFXManager::kFX_Fog;
    static constexpr const char* kName = "fog";
    static auto& Data(PostFXManager::PostFXLenseData& l) { return l.fog; }
    static PostFx_Fog Default() { return {{0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f}, false, PostFXManager::kFogGamma}; }
    static bool Get(GameObjHandle h, PostFx_Fog& r) { return gpAPICamera != nullptr && gpAPICamera->PostFxGetFog(h, nullptr, r); }
    static void Set(GameObjHandle h, const PostFx_Fog* r) {
        if (gpAPICamera != nullptr) gpAPICamera->PostFxSetFog(h, nullptr, r);
    }
    // Only the start and end distances move; colour and gamma stay, so a fade pushes the fog away
    // without tinting it on the way.
    static PostFx_Fog Hidden(const PostFx_Fog& r) {
        PostFx_Fog o = r;
        o.afValues[0] = kPostFxHidden;
        o.afValues[1] = kPostFxHidden;
        return o;
    }
    // A step between two fogs keeps the fog on (a record left switched off would drop the fog
    // for the whole blend and make it pop in at the end).
    static PostFx_Fog Blend(const PostFx_Fog& a, const PostFx_Fog& b, float k) {
        PostFx_Fog o = Default();
        for (int i = 0; i < 6; ++i) o.afValues[i] = PostFxLerp(a.afValues[i], b.afValues[i], k);
        o.bEnabled = true;
        o.fGamma = PostFxLerp(a.fGamma, b.fGamma, k);
        return o;
    }
    // At blend time 0 a transparent fog is switched off instead.
    static bool ShowsAtOnce(const PostFx_Fog& r) { return r.afValues[5] > kPostFxEpsilon; }
    // The six values must be finite because PostFxLerp turns infinity into NaN as soon as it is
    // subtracted from itself or multiplied by 0.
    static bool Valid(const PostFx_Fog& r) {
        for (float v : r.afValues) {
            if (!std::isfinite(v)) return false;
        }
        return true;
    }
    static void Describe(char* b, size_t n, const PostFx_Fog& r) {
        std::snprintf(b, n, "start %.1f end %.1f rgba %.2f %.2f %.2f %.2f", r.afValues[0], r.afValues[1], r.afValues[2],
                      r.afValues[3], r.afValues[4], r.afValues[5]);
    }
};

template <>
struct Fx<PostFx_HDR> {
    static constexpr uint32_t kType = PostFXManager::kFX_HDR;
    static constexpr const char* kName = "bloom";
    static auto& Data(PostFXManager::PostFXLenseData& l) { return l.hdr; }
    static PostFx_HDR Default() { return {}; }
    static bool Get(GameObjHandle h, PostFx_HDR& r) { return gpAPICamera != nullptr && gpAPICamera->PostFxGetBloom(h, nullptr, r); }
    static void Set(GameObjHandle h, const PostFx_HDR* r) {
        if (gpAPICamera != nullptr) gpAPICamera->PostFxSetBloom(h, nullptr, r);
    }
    static PostFx_HDR Hidden(const PostFx_HDR&) { return {0.0f}; }
    static PostFx_HDR Blend(const PostFx_HDR& a, const PostFx_HDR& b, float k) { return {PostFxLerp(a.fIntensity, b.fIntensity, k)}; }
    // Unlike a transparent fog, a bloom of intensity 0 is still set as a record when the blend
    // time is 0.
    static bool ShowsAtOnce(const PostFx_HDR&) { return true; }
    static bool Valid(const PostFx_HDR& r) { return !std::isnan(r.fIntensity); }
    static void Describe(char* b, size_t n, const PostFx_HDR& r) { std::snprintf(b, n, "%.2f", r.fIntensity); }
};

template <>
struct Fx<PostFx_Halo> {
    static constexpr uint32_t kType = PostFXManager::kFX_Halo;
    static constexpr const char* kName = "halo";
    static auto& Data(PostFXManager::PostFXLenseData& l) { return l.halo; }
    static PostFx_Halo Default() { return {}; }
    static bool Get(GameObjHandle h, PostFx_Halo& r) { return gpAPICamera != nullptr && gpAPICamera->PostFxGetHalo(h, nullptr, r); }
    static void Set(GameObjHandle h, const PostFx_Halo* r) {
        if (gpAPICamera != nullptr) gpAPICamera->PostFxSetHalo(h, nullptr, r);
    }
    // Blur strength is kept so that a fading halo loses opacity without changing its softness.
    static PostFx_Halo Hidden(const PostFx_Halo& r) { return {0.0f, r.fBlurStrength, r.ucUnused}; }
    // The byte cannot be interpolated, so it is taken from the target from the first step on.
    static PostFx_Halo Blend(const PostFx_Halo& a, const PostFx_Halo& b, float k) {
        return {PostFxLerp(a.fOpacity, b.fOpacity, k), PostFxLerp(a.fBlurStrength, b.fBlurStrength, k), b.ucUnused};
    }
    static bool ShowsAtOnce(const PostFx_Halo&) { return true; }
    static bool Valid(const PostFx_Halo& r) { return !std::isnan(r.fOpacity) && !std::isnan(r.fBlurStrength); }
    static void Describe(char* b, size_t n, const PostFx_Halo& r) {
        std::snprintf(b, n, "strength %.2f %.2f", r.fOpacity, r.fBlurStrength);
    }
};

// The top entry's record (copied out whenever the stack is not empty); true when it is an
// active request.
template <class S, class T>
bool GetWantedPostFXFromStruct(const S& stack, T& out) {
    const auto* top = stack.Top();
    if (top == nullptr) return false;
    out = top->value.record;
    return top->value.ucActive != 0;
}

template <class S>
uint32_t HighestPriorityPresent(const S& stack) {
    const auto* top = stack.Top();
    return top != nullptr ? top->uiPriority : 0xFFFFFFFFu;
}

// A manager under construction or initialization gets the activation by post instead of a direct
// send. With no manager registered nothing is sent, though the stack edit and any immediate camera
// change still stand.
void WakeManager() {
    if (PostFXManager::smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (gpAPILogic->IsInConstructor() || gpAPILogic->IsInitializing()) {
        gpAPILogic->PostMessage(PostFXManager::smhMyHandle, nullptr, kMsg_Activate, nullptr, 0, kPostQueue_Auto);
    } else {
        gpAPILogic->SendMessage(PostFXManager::smhMyHandle, nullptr, kMsg_Activate, nullptr);
    }
}

// Call this after the stack has been edited, since it reads the new top to decide where the blend
// goes. The index must be a valid slot.
template <class T>
void StartInterpolation(uint32_t index, float time) {
    PostFXManager::PostFXLenseData& lense = PostFXManager::smLenses[index];
    auto& d = Fx<T>::Data(lense);
    bool& update = PostFXManager::smbUpdate[index][Fx<T>::kType];
    // Lowered first so that the immediate path below also cancels a blend that was still running.
    update = false;
    d.fBlendTime = time;
    d.fBlendElapsed = 0.0f;
    T wanted = Fx<T>::Default();
    const bool active = GetWantedPostFXFromStruct(d.stack, wanted);
    char text[96] = "off";
    if (active) Fx<T>::Describe(text, sizeof text, wanted);
    const auto* top = d.stack.Top();
    // Sixteen bytes hold the largest priority: a space, the at sign, ten digits and the terminator
    // take 13.
    char at[16] = "";
    if (top != nullptr) std::snprintf(at, sizeof at, " @%u", top->uiPriority);
    platform::Log("postfx", "F%u lens %u %s%s blend %.2f -> %s", PostFxFrame(), index, Fx<T>::kName, at, time, text);
    if (time <= 0.0f) {
        // A null record switches the effect off on the camera; it is used when nothing active is
        // on top or when the effect would not show anyway.
        Fx<T>::Set(lense.hLens, active && Fx<T>::ShowsAtOnce(wanted) ? &wanted : nullptr);
        return;
    }
    update = true;
    T current = Fx<T>::Default();
    // Starting from what the camera shows now, not from the old target, keeps a blend that is
    // interrupted halfway from jumping.
    if (Fx<T>::Get(lense.hLens, current)) {
        d.blendStart = current;
    } else {
        // The camera gave no record, so a wanted effect comes in from out of sight. If nothing is
        // wanted either, there is nothing to fade and the flag goes down again.
        d.blendStart = Fx<T>::Hidden(wanted);
        update = active;
    }
}

// Advances one blend by dt. The target is read from the stack on each step, while the start stays
// as StartInterpolation captured it.
template <class T>
void UpdateEffect(uint32_t index, float dt) {
    bool& update = PostFXManager::smbUpdate[index][Fx<T>::kType];
    if (!update) return;
    PostFXManager::PostFXLenseData& lense = PostFXManager::smLenses[index];
    auto& d = Fx<T>::Data(lense);
    // During a world pause only a blend whose top entry has the paused priority advances. The
    // others keep their flag and elapsed time and continue from there afterwards.
    if (PostFXManager::smbIsWorldPaused && HighestPriorityPresent(d.stack) != PostFXManager::kPausedPriority) return;
    T wanted = Fx<T>::Default();
    const bool active = GetWantedPostFXFromStruct(d.stack, wanted);
    // With no active entry the effect fades to the hidden form of its own start record, so it
    // leaves with the colour or blur it had.
    const T target = !active && d.fBlendTime > 0.0f ? Fx<T>::Hidden(d.blendStart) : wanted;
    d.fBlendElapsed += dt;
    // With a blend time of 2 and 0.5 elapsed the factor is 0.25, so a fog start going from 0 to
    // 100 is set to 25.
    if (d.fBlendElapsed < d.fBlendTime) {
        const T now = Fx<T>::Blend(d.blendStart, target, d.fBlendElapsed / d.fBlendTime);
        Fx<T>::Set(lense.hLens, &now);
        return;
    }
    // A fade out shows its end (the effect out of sight) for one step before it is switched off.
    if (!active && d.fBlendTime > 0.0f && d.fBlendElapsed - dt < d.fBlendTime) {
        const T end = Fx<T>::Blend(d.blendStart, target, 1.0f);
        Fx<T>::Set(lense.hLens, &end);
        return;
    }
    update = false;
    // The wanted record itself is set here, not a blend result, so the final values carry no
    // rounding error.
    Fx<T>::Set(lense.hLens, active ? &wanted : nullptr);
    platform::Log("postfx", "F%u lens %u %s blend done %s", PostFxFrame(), index, Fx<T>::kName, active ? "on" : "off");
}

// The slot of a lens for a request, registering it when unknown; -1 when it has none.
int32_t SlotForRequest(GameObjHandle lens) {
    // Free slots hold the invalid handle, so looking it up would match a free slot as if it were a
    // registered lens.
    if (lens == kInvalidGameObjHandle) return -1;
    const int32_t index = PostFXManager::GetLenseIndex(lens);
    return index >= 0 ? index : PostFXManager::RegisterLense(lens);
}

// Records a request and shows it only if it lands on top. The record is checked before a slot is
// looked up, so a refused request never takes up a lens slot.
template <class T>
void SetupEffect(GameObjHandle lens, const T& record, uint32_t priority, float time) {
    if (lens == kInvalidGameObjHandle) return;
    if (!Fx<T>::Valid(record)) {
        platform::Log("postfx", "F%u %s @%u refused: a value is not a number", PostFxFrame(), Fx<T>::kName, priority);
        return;
    }
    const int32_t index = SlotForRequest(lens);
    if (index < 0) {
        platform::Log("postfx", "F%u %s @%u dropped: no free lens slot", PostFxFrame(), Fx<T>::kName, priority);
        return;
    }
    time = PostFxBlendTime(time);
    auto& d = Fx<T>::Data(PostFXManager::smLenses[index]);
    // A full stack still accepts a priority it already holds, because that entry is overwritten.
    // Testing this before the clock is touched leaves a running blend undisturbed by a dropped
    // request.
    if (d.stack.GetCount() >= d.stack.kCapacity && d.stack.FindPriority(priority) == nullptr) {
        platform::Log("postfx", "F%u lens %d %s @%u dropped: stack full", PostFxFrame(), index, Fx<T>::kName, priority);
        return;
    }
    // A request below the top still restarts the clock of a running blend.
    d.fBlendTime = time;
    d.fBlendElapsed = 0.0f;
    const uint32_t handle = d.stack.AddOverwrite({record, 1}, priority);
    // A higher priority still covers the new entry, so the camera stays as it is; the record waits
    // in the stack until it becomes the top.
    if (handle == kPriorityHelperFull || handle != d.stack.GetHighestPriorityHandle()) return;
    StartInterpolation<T>(uint32_t(index), time);
    WakeManager();
}

// Withdraws one priority. Without fade the entry is removed and what lies below takes over; with
// fade an inactive entry stays at that priority and hides the lower ones. The time applies in both
// cases, so a plain removal can also blend out.
template <class T>
void ClearEffect(GameObjHandle lens, uint32_t priority, bool fade, float time) {
    if (lens == kInvalidGameObjHandle) return;
    int32_t index = PostFXManager::GetLenseIndex(lens);
    if (index < 0) {
        if (LensKilled(lens)) return;
        // A lens not seen before is registered so that a fading clear can also blend out an effect
        // the camera already has without any request here.
        index = PostFXManager::RegisterLense(lens);
        if (index < 0) return;
    }
    time = PostFxBlendTime(time);
    PostFXManager::PostFXLenseData& lense = PostFXManager::smLenses[index];
    auto& d = Fx<T>::Data(lense);
    // Remembered before the edit: if the top is the same afterwards, the change lay beneath it and
    // no blend is started.
    const uint32_t before = d.stack.GetHighestPriorityHandle();
    if (fade) {
        T current = Fx<T>::Default();
        // If the camera has no such effect the default record stays, and its hidden form is
        // stored.
        Fx<T>::Get(lense.hLens, current);
        if (d.stack.AddOverwrite({Fx<T>::Hidden(current), 0}, priority) == kPriorityHelperFull) return;
    } else if (const auto* entry = d.stack.FindPriority(priority)) {
        d.stack.Remove(entry->uiHandle);
    }
    platform::Log("postfx", "F%u lens %d %s @%u clear%s", PostFxFrame(), index, Fx<T>::kName, priority, fade ? " fade" : "");
    if (d.stack.GetHighestPriorityHandle() == before) return;
    StartInterpolation<T>(uint32_t(index), time);
    WakeManager();
}

// Touches neither the camera nor the update flags; callers lower the flags themselves, or a blend
// would go on with an empty stack.
template <class T>
void EmptyStack(PostFXManager::PostFXLenseData& lense) {
    auto& d = Fx<T>::Data(lense);
    d.stack.RemoveAll();
    d.fBlendTime = 0.0f;
    d.fBlendElapsed = 0.0f;
}

}  // namespace

PostFXManager::PostFXManager(void* paramData) : BaseLogic(2, paramData) {
    SetStateFn(kState_Active, UpdateFn(&PostFXManager::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

PostFXManager::~PostFXManager() {
    // The shared handle is cleared only if it still names this object, so a manager that
    // registered later stays reachable.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
    }
}

void PostFXManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    // The flags are static and may be left from an earlier manager; the stacks in the lens table
    // are not emptied here.
    for (auto& lense : smbUpdate) {
        for (bool& b : lense) b = false;
    }
    SetNextState(kState_Idle);
}

int32_t PostFXManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        SetNextState(kState_Active);
        return 1;
    }
    if (message == kMsg_Pause) {
        if (data == nullptr) return 0;
        // A first byte of 1 suspends the manager. Any other value resumes it only if some blend is
        // unfinished, so an idle manager is not woken for nothing. A null payload is reported as
        // unhandled.
        if (*static_cast<const uint8_t*>(data) == 1) {
            SetNextState(kState_Idle);
        } else {
            for (const auto& lense : smbUpdate) {
                for (bool b : lense) {
                    if (b) {
                        SetNextState(kState_Active);
                        return 1;
                    }
                }
            }
        }
        return 1;
    }
    if (message == kMsg_PostFXQuery) return 1;
    return BaseLogic::HandleMessage(message, data);
}

void PostFXManager::UpdateActive(float) {
    // The time step comes from the engine rather than from the state's own argument, and is 0
    // without an engine, which leaves blends where they are.
    UpdateLenses(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(DeltaTypes_e(2)) : 0.0f);
    if (smhNotifiedObj != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(smhNotifiedObj, nullptr, kMsg_PostFXUpdated, nullptr);
    }
    for (const auto& lense : smbUpdate) {
        for (bool b : lense) {
            // One unfinished blend on any lens keeps the manager active and holds back the done
            // message.
            if (b) return;
        }
    }
    if (smhNotifiedObj != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(smhNotifiedObj, nullptr, kMsg_PostFXBlendsDone, nullptr, 0, kPostQueue_Auto);
    }
    SetNextState(kState_Idle);
}

void PostFXManager::UpdateLenses(float dt) {
    for (uint32_t i = 0; i < kLenseCount; ++i) {
        PostFXLenseData& lense = smLenses[i];
        if (lense.hLens == kInvalidGameObjHandle) continue;
        // A killed lens gives its slot back with empty stacks and lowered flags, so its unfinished
        // blends cannot keep the manager active.
        if (LensKilled(lense.hLens)) {
            lense.hLens = kInvalidGameObjHandle;
            EmptyStack<PostFx_Fog>(lense);
            EmptyStack<PostFx_HDR>(lense);
            EmptyStack<PostFx_Halo>(lense);
            for (bool& b : smbUpdate[i]) b = false;
            continue;
        }
        // Read before the effects are stepped, as UpdateEffect relies on it. If an API or the
        // manager handle is missing, the last known pause state is kept.
        if (gpAPIPackage != nullptr && gpAPIGameObj != nullptr && smhMyHandle != kInvalidGameObjHandle) {
            smbIsWorldPaused = gpAPIPackage->GetPausedMask(gpAPIGameObj->GetPackage(smhMyHandle, nullptr)) != 0;
        }
        UpdateEffect<PostFx_Fog>(i, dt);
        UpdateEffect<PostFx_HDR>(i, dt);
        UpdateEffect<PostFx_Halo>(i, dt);
    }
}

void PostFXManager::SetupFog(GameObjHandle lens, const PostFx_Fog& fog, uint32_t priority, float time) {
    SetupEffect(lens, fog, priority, time);
}

void PostFXManager::SetupHDR(GameObjHandle lens, const PostFx_HDR& hdr, uint32_t priority, float time) {
    SetupEffect(lens, hdr, priority, time);
}

void PostFXManager::SetupHalo(GameObjHandle lens, const PostFx_Halo& halo, uint32_t priority, float time) {
    // A halo too faint to see withdraws its priority instead of occupying it, so a lower request
    // can show through. The time is passed on, so that change can still be blended.
    if (lens != kInvalidGameObjHandle && !std::isnan(halo.fOpacity) && halo.fOpacity <= kPostFxEpsilon) {
        ClearEffect<PostFx_Halo>(lens, priority, false, time);
        return;
    }
    SetupEffect(lens, halo, priority, time);
}

void PostFXManager::ClearFog(GameObjHandle lens, uint32_t priority, bool fade, float time) {
    ClearEffect<PostFx_Fog>(lens, priority, fade, time);
}

void PostFXManager::ClearHDR(GameObjHandle lens, uint32_t priority, bool fade, float time) {
    ClearEffect<PostFx_HDR>(lens, priority, fade, time);
}

void PostFXManager::ClearHalo(GameObjHandle lens, uint32_t priority, bool fade, float time) {
    ClearEffect<PostFx_Halo>(lens, priority, fade, time);
}

void PostFXManager::ClearRadialBlur(GameObjHandle, uint32_t, bool, float) {}

void PostFXManager::ClearAllPostFx(GameObjHandle lens) {
    if (lens == kInvalidGameObjHandle || LensKilled(lens)) return;
    // The unsigned counter is tested before it is decreased, so a count of 3 visits 2, 1 and 0
    // without wrapping. Each effect ends switched off once its last entry is removed, as time 0
    // applies every change of top at once.
    for (uint32_t priority = kPriorityCount; priority-- > 0;) {
        ClearFog(lens, priority, false, 0.0f);
        ClearHalo(lens, priority, false, 0.0f);
        ClearHDR(lens, priority, false, 0.0f);
    }
}

// Living lenses keep their slots; only their requests are cleared.
void PostFXManager::Reset() {
    for (const PostFXLenseData& lense : smLenses) {
        if (lense.hLens != kInvalidGameObjHandle && !LensKilled(lense.hLens)) ClearAllPostFx(lense.hLens);
    }
}

int32_t PostFXManager::GetLenseIndex(GameObjHandle lens) {
    for (uint32_t i = 0; i < kLenseCount; ++i) {
        if (smLenses[i].hLens == lens) return int32_t(i);
    }
    return -1;
}

// Look the lens up with GetLenseIndex first: this does not check for an existing registration and
// would give the same lens a second slot. It returns -1 for an invalid or killed lens or when each
// slot belongs to a living one.
int32_t PostFXManager::RegisterLense(GameObjHandle lens) {
    if (lens == kInvalidGameObjHandle || LensKilled(lens)) return -1;
    for (uint32_t i = 0; i < kLenseCount; ++i) {
        PostFXLenseData& lense = smLenses[i];
        // A slot whose lens was killed counts as free even before UpdateLenses has cleaned it,
        // hence the emptied stacks and flags below: the new lens must not inherit old requests.
        if (lense.hLens != kInvalidGameObjHandle && !LensKilled(lense.hLens)) continue;
        lense.hLens = lens;
        EmptyStack<PostFx_Fog>(lense);
        EmptyStack<PostFx_HDR>(lense);
        EmptyStack<PostFx_Halo>(lense);
        for (bool& b : smbUpdate[i]) b = false;
        return int32_t(i);
    }
    return -1;
}

GL_LOGIC_FACTORY(PostFXManager)
