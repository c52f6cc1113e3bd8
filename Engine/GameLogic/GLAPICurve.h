// Facade table of the curves service, reached by game code through gpAPICurve: values,
// tangents, nodes and range of curve resources named by handle.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLBaseAPI.h"

class BUVector2;
class GLParamBlock;
using ResourceHandle = uint32_t;

// The entry struct: 7 entries in slot order. A handle that names no curve resource gives the
// neutral answer noted on each entry.
struct APICurve {
    float (*GetYFromXAbs)(ResourceHandle, float x);                        // 0
    float (*GetYFromXPercent)(ResourceHandle, float p);                    // p held to [0, 1]; 0
    void (*GetTangentFromXAbs)(ResourceHandle, float x, BUVector2& out);   // out unchanged
    uint32_t (*GetNodesCount)(ResourceHandle);                             // 0
    void (*GetNode)(ResourceHandle, uint32_t index, BUVector2& out);       // out unchanged
    GLParamBlock* (*GetNodeData)(ResourceHandle, uint32_t index);         // null
    void (*GetRange)(ResourceHandle, float& first, float& last);           // unchanged
};

inline constexpr char APICurveName[] = "APICurve";

class GLAPICurve : public GLBaseAPI_t<APICurve, APICurveName> {
public:
    // Stores the seven entries. Each takes a reference on the curve for the call's length.
    void InitAPI() override;

    static float GetYFromXAbs(ResourceHandle h, float x);
    static float GetYFromXPercent(ResourceHandle h, float p);
    static void GetTangentFromXAbs(ResourceHandle h, float x, BUVector2& out);
    static uint32_t GetNodesCount(ResourceHandle h);
    static void GetNode(ResourceHandle h, uint32_t index, BUVector2& out);
    static GLParamBlock* GetNodeData(ResourceHandle h, uint32_t index);
    static void GetRange(ResourceHandle h, float& first, float& last);
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APICurve* gpAPICurve;
