// Pose operations on pose buffers: reset, replace, blend, add and the additive combinations.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZHierarchy.h"  // CMTransforms

class ANAnimBuffer;

// One blend job: the first operation whose flag is set runs; 0x1000 marks it done.
struct ANJobBlendBuffers {
    enum : uint32_t {
        kOp_Replace = 0x1, kOp_ReplaceBoth = 0x2, kOp_Blend = 0x4, kOp_Add = 0x8, kOp_AddSwapped = 0x10,
        kOp_AddBlend = 0x20, kOp_AddAdd = 0x40, kDone = 0x1000
    };
    uint32_t uiOps = 0;
    float fWeight = 0.0f;
    ANAnimBuffer* pA = nullptr;
    ANAnimBuffer* pB = nullptr;
    ANAnimBuffer* pDest = nullptr;
};

class ANJobsBlend {
public:
    static void ResetUpdate(ANAnimBuffer* b);
    static void ResetMorphs(ANAnimBuffer* b);
    static void Replace(ANAnimBuffer& dest, const ANAnimBuffer& src);
    static void ReplaceBoth(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b);
    static void Blend(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w);
    static void BlendMorphs(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w);
    static void Add(ANAnimBuffer& dest, const ANAnimBuffer& base, const ANAnimBuffer& additive);
    static void AddBlend(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w);
    static void AddAdd(ANAnimBuffer& dest, const ANAnimBuffer& a, const ANAnimBuffer& b, float w);
    // An additive transform scaled by weight (rotation angle, scale - 1 and position).
    static void AddGetTRS(CMTransforms& out, const CMTransforms& in, float weight);
    static void JobBlend(ANJobBlendBuffers& job);
    // Spherical interpolation of the blends: short arc, weights used directly when nearly equal,
    // w clamped to [-1, 1], not renormalised.
    static BUQuaternion Slerp(const BUQuaternion& a, const BUQuaternion& b, float w);
};
