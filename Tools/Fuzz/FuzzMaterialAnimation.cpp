// libFuzzer target: a material animation chunk (header included) read by the animation loader
// and played by the material animation player over times and play flags taken from the input:
// every channel's keys must lie inside their array, every value stays finite or is ignored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"

namespace {

GameObjHandle FuzzMatAnimResolve(GameObjHandle owner, GetObjParams*) { return owner; }
bool FuzzMatAnimSend(GameObjHandle, MaterialAnimEnd_MsgData&) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ANMaterialAnim::sHooks = {FuzzMatAnimResolve, FuzzMatAnimSend};
    std::vector<uint8_t> bytes(data, data + size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return 0;
    GRMaterialAnimation* a = new GRMaterialAnimation();
    if (!a) return 0;
    (void)a->Load(chunk, s);
    // The input's last bytes choose the play flags, the speed and the steps.
    const uint8_t* tail = size > 16 ? data + size - 16 : data;
    const size_t tailSize = size > 16 ? 16 : size;
    ANMaterialAnim player;
    const unsigned flags = tailSize ? tail[0] & 0xF : 0;
    player.Play(a, flags, 1, nullptr, 0x10002);
    if (tailSize > 1 && (tail[1] & 0x80)) player.SetSpeedScale(-1.0f);
    const float steps[] = {0.0f, 0.1f, 0.5f, 1.0f, 7.5f, -0.25f, 1e30f, a->GetDuration()};
    for (size_t i = 0; i < 24; ++i) {
        const uint8_t b = tailSize ? tail[i % tailSize] : uint8_t(i);
        if (i == 8) player.Play(a, (b & 0xF) | ANMaterialAnim::kPlay_Queue, 1, nullptr, 3);
        if (i == 16) player.SetTime(float(b) / 16.0f);
        (void)player.Update(steps[b % 8], 0, 1);
    }
    delete a;
    return 0;
}
