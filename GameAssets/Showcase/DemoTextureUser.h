// A demo logic class that starts drawing with a texture after a number of updates, as a
// renderer would: each update from then on asks the texture resource for the texture to use.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 CRC-32 of the texture resource's name
//   8  u32 updates before the first use
//  12  u32 reserved (blocks of fewer than 13 bytes carry no data)
class DemoTextureUser : public BaseObject {
public:
    static constexpr uint32_t kParamSize = 16;

    explicit DemoTextureUser(void* paramData);
    ~DemoTextureUser() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiTextureCRC;
    uint32_t muiFirstUse;
    uint32_t muiUpdates;
    const void* mpLastTexture;
};
