// The demo texture user.
#include "GameAssets/Showcase/DemoTextureUser.h"

#include <cstring>

#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Looks a texture up by CRC on each update once a start count is reached, and logs when the
// texture pointer it gets differs from the last one. The resource is taken and released within the
// same update, so no reference is held in between.
GL_LOGIC_FACTORY(DemoTextureUser)

DemoTextureUser::DemoTextureUser(void* paramData)
    : BaseObject(1, paramData, false), muiTextureCRC(0), muiFirstUse(10), muiUpdates(0), mpLastTexture(nullptr) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        if (size >= kParamSize) {
            std::memcpy(&muiTextureCRC, bytes + 4, 4);
            std::memcpy(&muiFirstUse, bytes + 8, 4);
        }
    }
    SetStateFn(0, UpdateFn(&DemoTextureUser::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoTextureUser::~DemoTextureUser() = default;

int32_t DemoTextureUser::HandleMessage(uint32_t, void*) { return 0; }

void DemoTextureUser::Update(float) {
    // The counter advances even while there is no resource manager. With muiFirstUse at 10, nine
    // updates return here and the tenth goes on.
    if (++muiUpdates < muiFirstUse || !gpResourceMgrPtr) return;
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, muiTextureCRC);
    if (!r) return;
    RZTexture* t = static_cast<RZTexture*>(r);
    const void* used = t->GetTexture();
    // The stored pointer is only compared, never read through, so it may outlive the texture it
    // came from.
    if (used != mpLastTexture) {
        VK_LOG("texture", "DemoTextureUser: update %u draws with %08X at %s quality", muiUpdates, muiTextureCRC,
               t->IsFullQualityInUse() ? "full" : "reduced");
        mpLastTexture = used;
    }
    // Balances the lookup above; an early return added after that lookup would have to release
    // too.
    r->Release();
}
