// ChunkHelper: chunks from sub-models, their weight presets and the hit impulse.
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DestructibleChunkManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Builds debris from a breaking object's sub-models and works out hit impulses. A placed instance
// fills the statics in Init, looking up the default template and copying the weight presets, then
// kills itself; the static functions use those values later on behalf of whichever object is
// calling, reached through the self handle. Chunk creation asks the chunk manager for a budget,
// then copies, places, configures and throws one chunk per accepted sub-model.
GL_LOGIC_FACTORY(ChunkHelper)

GameObjHandle ChunkHelper::smhDefaultChunk = kInvalidGameObjHandle;
float ChunkHelper::smfDefaultFade = 3.0f;
const ParamDescBlocks::PhysicsParamsArgs* ChunkHelper::smpPhysicsParamsSuperLight = nullptr;
const ParamDescBlocks::PhysicsParamsArgs* ChunkHelper::smpPhysicsParamsLight = nullptr;
const ParamDescBlocks::PhysicsParamsArgs* ChunkHelper::smpPhysicsParamsMedium = nullptr;
const ParamDescBlocks::PhysicsParamsArgs* ChunkHelper::smpPhysicsParamsHeavy = nullptr;
const ParamDescBlocks::PhysicsParamsArgs* ChunkHelper::smpPhysicsParamsSuperHeavy = nullptr;
// Backing storage for the five preset pointers. A pointer stays null until its block has loaded,
// and null means that the preset is not available.
ParamDescBlocks::PhysicsParamsArgs ChunkHelper::smaPresets[kPresetCount];

namespace {

// Gives the address of the pointer, so the loader can set it and the chunk loop can read it by
// index. The order must match kPresetFlags and kPresetCRCs, and the index must be below
// kPresetCount.
const ParamDescBlocks::PhysicsParamsArgs** ChunkPresetSlot(uint32_t i) {
    static const ParamDescBlocks::PhysicsParamsArgs** const kSlots[ChunkHelper::kPresetCount] = {
        &ChunkHelper::smpPhysicsParamsSuperLight, &ChunkHelper::smpPhysicsParamsLight, &ChunkHelper::smpPhysicsParamsMedium,
        &ChunkHelper::smpPhysicsParamsHeavy, &ChunkHelper::smpPhysicsParamsSuperHeavy};
    return kSlots[i];
}

}  // namespace

ChunkHelper::ChunkHelper(void* paramData) : BaseLogic(0, paramData) {}

void ChunkHelper::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    smhDefaultChunk = gpAPIGameObj->FindGameObjFromCRC(k3dObjType, kDefaultChunkCRC);
    InitPhysicsParams();
    // Comes last because the object is needed only to fill the statics, which outlive it.
    gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void ChunkHelper::InitPhysicsParams() {
    if (gpAPIResource == nullptr) return;
    for (uint32_t i = 0; i < kPresetCount; ++i) {
        const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kParamBlockType, kPresetCRCs[i]);
        if (r == 0xFFFFFFFFu) continue;
        GLParamBlock* pb = gpAPIResource->GetParamBlock(r);
        // The size is checked before any copying, since both memcpy calls below read fixed lengths
        // from the block.
        if (pb == nullptr || pb->GetData() == nullptr || pb->GetSize() < ParamDescBlocks::PhysicsParamsArgs::kSize) continue;
        uint32_t words[3];
        std::memcpy(words, pb->GetData(), sizeof words);
        // The second header word carries the block's type; a mismatch leaves both the stored
        // preset and its pointer as they were.
        if (words[1] != kPhysicsParamsTypeCRC) continue;
        ParamDescBlocks::PhysicsParamsArgs& p = smaPresets[i];
        std::memcpy(p.auiHeader, words, sizeof words);
        std::memcpy(p.afValues, static_cast<const uint8_t*>(pb->GetData()) + sizeof words, sizeof p.afValues);
        *ChunkPresetSlot(i) = &p;
    }
}

bool ChunkHelper::CreateSubModelChunk(BXVector3* baseVelocity, float speed, uint32_t* outCount, uint32_t* templateCRC,
                                      bool lightGrid, GameObjHandle*) {
    return HandleCreateSubModelChunk(baseVelocity, speed, outCount, templateCRC, lightGrid);
}

bool ChunkHelper::CreateSubModelChunk(BXVector3* baseVelocity, float speed, bool lightGrid, GameObjHandle*) {
    return HandleCreateSubModelChunk(baseVelocity, speed, nullptr, nullptr, lightGrid);
}

// Works on the calling object. A sub-model that cannot be read, is flagged out or fails to copy is
// skipped without stopping the rest, and the count covers only chunks that were made and thrown.
bool ChunkHelper::HandleCreateSubModelChunk(BXVector3* baseVelocity, float speed, uint32_t* outCount, uint32_t* templateCRC,
                                            bool lightGrid) {
    if (outCount != nullptr) *outCount = 0;
    if (gpAPI3dObj == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
    const uint32_t n = gpAPI3dObj->GetNbSubModel(geometry);
    if (n == 0) return false;
    GameObjHandle chunkTemplate = kInvalidGameObjHandle;
    if (templateCRC != nullptr) chunkTemplate = gpAPIGameObj->FindGameObjFromCRC(k3dObjType, *templateCRC);
    // Covers both a missing CRC and a CRC that finds no object.
    if (chunkTemplate == kInvalidGameObjHandle) chunkTemplate = smhDefaultChunk;
    const uint32_t slots = DestructibleChunkManager::GetChunkSlots(n);
    // One throw record serves all chunks of this call; an infinite or NaN speed becomes 0 so that
    // it never reaches them.
    const ThrowDestrutibleChunkData throwData{std::isfinite(speed) ? speed : 0.0f,
                                              baseVelocity != nullptr ? *baseVelocity : BXVector3()};
    uint32_t count = 0;
    // The budget limits the sub-models tried, not the chunks made: with 10 sub-models and 4 slots,
    // only indices 0 to 3 are visited, and if one of them is flagged as no chunk, at most 3
    // result.
    for (uint32_t j = 0; j < slots; ++j) {
        SubModelInfo info;
        // A record reporting a size below the struct's is rejected, because the fields read below
        // might not be filled.
        if (!gpAPI3dObj->GetSubModelInfo(geometry, j, info) || info.uiSize < sizeof(SubModelInfo)) continue;
        if ((info.uiFlags & kSubModel_NotChunk) != 0) continue;
        const ResourceHandle hierarchy = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(2, info.uiHierarchyCRC) : 0xFFFFFFFFu;
        const GameObjHandle chunk = gpAPI3dObj->CopyAndSetHierarchy(chunkTemplate, nullptr, nullptr, hierarchy, 0);
        if (chunk == kInvalidGameObjHandle) continue;
        gpAPIGameObj->Activate(chunk, nullptr, 0);
        const ResourceHandle chunkGeometry = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(3, info.uiGeometryCRC) : 0xFFFFFFFFu;
        gpAPI3dObj->SetGeometry(chunk, nullptr, chunkGeometry);
        if ((info.uiFlags & kSubModel_NoRing) == 0) {
            DestructibleChunkManager::AddChunk(chunk);
            // Nested in the ring test, so the lifetime flag has no effect on a sub-model that also
            // carries the no-ring flag.
            if ((info.uiFlags & kSubModel_Lifetime) != 0) gpAPILogic->SendMessage(chunk, nullptr, kMsg_SetLifetime, &smfDefaultFade);
        }
        gpAPI3dObj->SetObjectLightGridEnable(chunk, nullptr, lightGrid);
        BUVector3 ax(1.0f, 0.0f, 0.0f), ay(0.0f, 1.0f, 0.0f), az(0.0f, 0.0f, 1.0f), base(0.0f, 0.0f, 0.0f);
        // The sub-model's offset is relative to the object itself when no attachment is named, and
        // otherwise to the named bone.
        if (info.uiAttachmentCRC == 0xFFFFFFFFu) {
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &ax, &ay, &az, &base);
        } else {
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, info.uiAttachmentCRC);
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &ax, &ay, &az, &base);
        }
        const BUVector3& off = info.avTransform[3];
        // Rotates the offset into world space along the frame's axes and adds the frame's origin:
        // offset (2, 0, 0) with ax (0, 0, 1) and base (5, 0, 0) gives (5, 0, 2).
        const BUVector3 pos(base.x + ax.x * off.x + ay.x * off.y + az.x * off.z, base.y + ax.y * off.x + ay.y * off.y + az.y * off.z,
                            base.z + ax.z * off.x + ay.z * off.y + az.z * off.z);
        // Orientation comes from the object's or bone's axes; of the sub-model's own transform
        // only the translation row is used.
        gpAPIGameObj->SetPos(chunk, nullptr, &ay, &az, &pos);
        // The lightest flagged preset that has loaded wins. Flags 0x30000 pick the super light
        // one, or the light one if the first is still null. With no match the chunk gets no
        // physics message.
        for (uint32_t i = 0; i < kPresetCount; ++i) {
            const ParamDescBlocks::PhysicsParamsArgs* preset = *ChunkPresetSlot(i);
            if ((info.uiFlags & kPresetFlags[i]) == 0 || preset == nullptr) continue;
            // The message carries a mutable pointer, so a copy keeps the receiver from altering
            // the preset shared by later chunks.
            ParamDescBlocks::PhysicsParamsArgs copy(*preset);
            gpAPILogic->SendMessage(chunk, nullptr, kMsg_SetPhysicsParams, &copy);
            break;
        }
        // Sent for 0 as well as 1, ahead of the start message like the physics parameters, so the
        // chunk is configured before it is told to start.
        uint32_t flag = (info.uiFlags & kSubModel_ChunkFlag) != 0 ? 1u : 0u;
        gpAPILogic->SendMessage(chunk, nullptr, kMsg_ChunkFlag, &flag);
        gpAPILogic->SendMessage(chunk, nullptr, kMsg_ChunkStart, nullptr);
        gpAPILogic->PostMessage(chunk, nullptr, kMsg_ThrowChunk, &throwData, sizeof throwData, kEngineState_Resources);
        ++count;
    }
    VK_LOG("debris", "F%u chunks %u of %u slots %u", fxlogic::Frame(), count, n, slots);
    if (outCount != nullptr) *outCount = count;
    return count != 0;
}

// Flag 0x2 is tested first and wins when both bits are set; a hit with neither bit gives no push.
BXVector3 ChunkHelper::CalculateHit(const HitData* hit, float scale) {
    if (hit == nullptr) return BXVector3();
    const float damage = float(hit->iDamage);
    if ((hit->uiFlags & 0x2u) != 0) {
        // Adds lift to the hit's direction without normalising afterwards: direction (1, 0, 0),
        // damage 10 and scale 0.5 give (5, 5, 0), which is longer than damage times scale.
        const BXVector3 v(hit->afDirection[0], hit->afDirection[1] + 1.0f, hit->afDirection[2]);
        return BXVector3(v.x * damage * scale, v.y * damage * scale, v.z * damage * scale);
    }
    if ((hit->uiFlags & 0x1u) != 0) {
        BUVector3 pos(0.0f, 0.0f, 0.0f), centre(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->GetCenterOfMassLocal(kGameObjHandle_Self, nullptr, centre);
        // Points from the hit's origin to the chunk's centre of mass, so the chunk is pushed away
        // from it. A difference of (0, 3, 4) has length 5, and damage 10 at scale 1 then gives (0,
        // 6, 8).
        BXVector3 v(pos.x + centre.x - hit->afOrigin[0], pos.y + centre.y - hit->afOrigin[1], pos.z + centre.z - hit->afOrigin[2]);
        const float length = v.Length();
        // A hit centred on the chunk has no direction; the fixed +z avoids dividing by zero and
        // keeps the full strength.
        v = length > 1e-6f ? BXVector3(v.x / length, v.y / length, v.z / length) : BXVector3(0.0f, 0.0f, 1.0f);
        return BXVector3(v.x * damage * scale, v.y * damage * scale, v.z * damage * scale);
    }
    return BXVector3();
}
