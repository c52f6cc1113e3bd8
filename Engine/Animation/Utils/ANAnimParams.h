// Animation parameter records: every record starts with a tag (0xD4E5 in the high half, the
// kind in the low half) and a size, so that one entry point takes several kinds and a record
// can be copied whole (by the size of the type its tag names, never by its size word).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kAnimTagBase = 0xD4E50000u;
enum AnimRecordTags_e : uint32_t {
    kTag_BlenderGetParams = 0xD4E50000u,
    kTag_BlenderFadeParams = 0xD4E50001u,
    kTag_AnimCueGetParams = 0xD4E50003u,
    kTag_KFPlayParams = 0xD4E50004u,
    kTag_AnimCuePlayParams = 0xD4E50005u,
    kTag_AnimCueProcAutoAdd = 0xD4E5000Du,
    kTag_AnimCueSyncPlayParams = 0xD4E50017u
};

struct AnimCueParams {
    uint32_t uiTag;
    uint32_t uiSize;
};

struct BlenderGetParams : AnimCueParams {
    uint32_t hTree = 0xFFFFFFFFu;
    uint32_t uiId = 0xFFFFFFFFu;
    BlenderGetParams() : AnimCueParams{kTag_BlenderGetParams, 16} {}
};

struct BlenderFadeParams : AnimCueParams {
    uint32_t uiFlags = 0;
    float fTarget = 0.0f;
    float fTime = 0.0f;
    BlenderFadeParams() : AnimCueParams{kTag_BlenderFadeParams, 20} {}
};
using AnimFade = BlenderFadeParams;

struct AnimCueGetParams : AnimCueParams {
    uint32_t hTree = 0xFFFFFFFFu;
    uint32_t uiId = 0xFFFFFFFFu;
    AnimCueGetParams() : AnimCueParams{kTag_AnimCueGetParams, 16} {}
};

// The play head of every play record.
struct AnimCuePlayParams : AnimCueParams {
    enum : uint32_t {
        kFlag_Loop = 0x1, kFlag_KeepIndex = 0x200, kFlag_KeepIndexReuse = 0x4000, kFlag_StartFraction = 0x8000,
        kFlag_FromCutscene = 0x10000
    };
    uint32_t uiFlags = 0;
    uint32_t hCueRes = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    float fStartTime = 0.0f;
    float fSpeed = 1.0f;
    float fFactor = 1.0f;
    uint8_t uiTransKind = 0;
    float fTransTime = 0.0f;
    uint32_t uiTransFlags = 3;
    uint32_t uiEndMsgVersion = 5;
    AnimCuePlayParams() : AnimCueParams{kTag_AnimCuePlayParams, 48} {}
};

// The key-frame slot's one-off play record (sampling one animation at one time).
struct AnimKFPlayParams : AnimCueParams {
    uint32_t uiFlags = 0;
    uint32_t hAnim = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    float fTime = 0.0f;
    float fSpeed = 1.0f;
    float fFactor = 1.0f;
    uint32_t uiMode = 3;
    uint32_t auiPad[2] = {0, 0};
    AnimKFPlayParams() : AnimCueParams{kTag_KFPlayParams, 44} {}
};

struct AnimCueSyncPlayParams : AnimCuePlayParams {
    AnimCueGetParams mSync;
    AnimCueSyncPlayParams() { uiTag = kTag_AnimCueSyncPlayParams, uiSize = 64; }
};

// Native size of the record type a tag names (0 for tags this build does not know): what a
// copy of the record takes.
size_t ANRecordNativeSize(uint32_t tag);
// Copies a record into dest (capacity bytes): the native size of its tag's type, refusing
// (false) unknown tags, a size word smaller than the record's file size, or too small a
// destination.
bool ANCopyRecord(void* dest, size_t capacity, const AnimCueParams& src);
