// The full-screen post effects (fog, bloom, halo) of up to four camera lenses. Any game code
// requests an effect on a lens at one of twelve priorities with a blend time; one priority
// stack per lens and effect decides, and the manager object blends each camera from its old
// look to the new top request over that time, in real frame time. Requests and clears are
// static calls; the object only runs the blends. Main thread. Log channel postfx.
#pragma once

#include <cstdint>

#include "Engine/GameObj/3ds/GOCameraImp.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Graphics/GRPostFx.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

class PostFXManager : public BaseLogic {
public:
    static constexpr uint32_t kLenseCount = 4;
    static constexpr uint32_t kPriorityCount = 12;
    static constexpr uint32_t kGroupId = 70;
    // The priority whose stacks keep blending while the manager's package is paused.
    static constexpr uint32_t kPausedPriority = 6;
    // Where a faded or absent effect is pushed: fog starts and ends this far away.
    static constexpr float kOutOfSight = 5000.0f;
    static constexpr float kFogGamma = 0.45454544f;

    enum PostFXManagerFXTypes_e : uint32_t { kFX_Fog = 1, kFX_HDR = 2, kFX_Halo = 9, kFXTypeCount = 11 };
    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1 };

    template <class T>
    struct PostFXPriorityData {
        T record;
        uint8_t ucActive;  // 1 a request, 0 what a fading clear leaves
    };
    template <class T, uint32_t N>
    struct PostFXManagerCommonData {
        float fBlendTime = 0.0f;
        float fBlendElapsed = 0.0f;
        PriorityHelper<PostFXPriorityData<T>, N> stack;
        T blendStart{};
    };
    struct PostFXLenseData {
        GameObjHandle hLens = kInvalidGameObjHandle;
        PostFXManagerCommonData<PostFx_Fog, kPriorityCount> fog;
        PostFXManagerCommonData<PostFx_HDR, kPriorityCount> hdr;
        PostFXManagerCommonData<PostFx_Halo, kPriorityCount> halo;
    };

    explicit PostFXManager(void* paramData);
    ~PostFXManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Requests: lens -1 does nothing; an unknown lens takes a free slot (none free: dropped).
    // A halo of strength 0.000001 or less is a clear without fade. Records with values that are
    // not numbers are refused (one postfx line); a blend time that is negative or not finite is 0.
    static void SetupFog(GameObjHandle lens, const PostFx_Fog& fog, uint32_t priority, float time);
    static void SetupHDR(GameObjHandle lens, const PostFx_HDR& hdr, uint32_t priority, float time);
    static void SetupHalo(GameObjHandle lens, const PostFx_Halo& halo, uint32_t priority, float time);
    // Withdraws the request of a priority. With `fade` the priority keeps an inactive record of
    // the effect pushed out of sight (it hides lower requests until cleared without fade).
    static void ClearFog(GameObjHandle lens, uint32_t priority, bool fade, float time);
    static void ClearHDR(GameObjHandle lens, uint32_t priority, bool fade, float time);
    static void ClearHalo(GameObjHandle lens, uint32_t priority, bool fade, float time);
    static void ClearRadialBlur(GameObjHandle lens, uint32_t priority, bool fade, float time);
    // Every priority of the three effects of a live lens, without fade, at once.
    static void ClearAllPostFx(GameObjHandle lens);
    // ClearAllPostFx on every registered live lens.
    static void Reset();
    // The slot of a lens, or -1.
    static int32_t GetLenseIndex(GameObjHandle lens);
    // The first slot that is free or whose lens is killed; -1 for lens -1, a killed lens or no slot.
    static int32_t RegisterLense(GameObjHandle lens);
    // A blend of that effect is running on that slot.
    static bool IsBlending(uint32_t lensIndex, uint32_t type) {
        return lensIndex < kLenseCount && type < kFXTypeCount && smbUpdate[lensIndex][type];
    }

    // Blends of every lens over dt (what the active state runs with the real frame step).
    static void UpdateLenses(float dt);

    static PostFXLenseData smLenses[kLenseCount];
    static bool smbUpdate[kLenseCount][kFXTypeCount];
    static bool smbIsWorldPaused;
    static GameObjHandle smhMyHandle;
    static GameObjHandle smhNotifiedObj;

private:
    void UpdateActive(float dt);
};
