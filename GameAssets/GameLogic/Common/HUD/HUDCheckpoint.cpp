// The checkpoint icon.
#include "GameAssets/GameLogic/Common/HUD/HUDCheckpoint.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kIconOffTextures = 4;
constexpr uint32_t kIconOffFrameCount = 8;
constexpr uint32_t kIconOffFrameTime = 10;
constexpr uint32_t kIconOffDisplayTime = 14;
constexpr uint32_t kIconBlockSize = 18;
}  // namespace

HUDCheckpoint::HUDCheckpoint(void* params) : BaseHUDElement(params, false) {
    const uint8_t* block = static_cast<const uint8_t*>(params);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, sizeof size);
    for (ResourceHandle& t : mahTextures) t = 0xFFFFFFFFu;
    if (block != nullptr && size >= kIconBlockSize) {
        uint16_t frames = 0;
        std::memcpy(&frames, block + kIconOffFrameCount, sizeof frames);
        std::memcpy(&mfFrameTime, block + kIconOffFrameTime, sizeof mfFrameTime);
        std::memcpy(&mfDisplayTime, block + kIconOffDisplayTime, sizeof mfDisplayTime);
        const auto* textures = reinterpret_cast<const GLArgBlockArray<uint32_t>*>(block + kIconOffTextures);
        if (textures->IsInside(block, block + size)) {
            muiFrames = frames < AnimationUtil::TextureAnim::kMaxFrames ? frames : AnimationUtil::TextureAnim::kMaxFrames;
            if (muiFrames > textures->GetCount()) muiFrames = textures->GetCount();
            for (uint32_t i = 0; i < muiFrames; ++i) {
                uint32_t crc = 0;
                textures->GetElement(i, crc);
                mahTextures[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(4, crc) : 0xFFFFFFFFu;
            }
        }
    }
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDCheckpoint::~HUDCheckpoint() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDCheckpoint::Init() {
    BaseHUDElement::Init();
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    mFlipBook.InitWindow(HUD::FromHandle(mhBaseWindow), muiFrames, mfFrameTime);
    for (uint32_t i = 0; i < muiFrames; ++i) mFlipBook.SetTexture(i, mahTextures[i]);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Global);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mbUpdateWhileVisible = 1;
}

void HUDCheckpoint::Appear() {
    mfRemaining = mfDisplayTime;
    // The base appearance too: without it the element would stay inactive and never show.
    BaseHUDElement::Appear();
}

void HUDCheckpoint::Update(float) {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    mfRemaining -= dt;
    if (mfRemaining >= 0.0f) mFlipBook.Update(dt);
    else Disappear();
}

GL_LOGIC_FACTORY(HUDCheckpoint)
