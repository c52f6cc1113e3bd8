#include "Engine/GameObj/GO3dObjDrawRecorder.h"

#include <cstdio>

#include "Engine/GameObj/GO3dObj.h"

namespace {

std::vector<GRRecordedDraw>& Recorded() {
    static std::vector<GRRecordedDraw> calls;
    return calls;
}

bool sbDrawLogOn = false;

void Add(GRRecordedDraw::Kind_e kind, const GO3dObjDrawParams& params, uint32_t id) {
    if (sbDrawLogOn) Recorded().push_back(GRRecordedDraw{kind, params, id});
}

}  // namespace

void GO3dObjDrawLog::Render3dObjSubMesh(const GO3dObjDrawParams& params) {
    Add(GRRecordedDraw::kSubMesh, params, params.pObj ? params.pObj->GetConstructorIdentifier() : 0);
}

void GO3dObjDrawLog::EndVtxAttribMaterial() { Add(GRRecordedDraw::kEndVtxAttribMaterial, {}, 0); }

void GO3dObjDrawLog::BeginVtxAttribMaterial() { Add(GRRecordedDraw::kBeginVtxAttribMaterial, {}, 0); }

void GO3dObjDrawLog::RenderEmitter(uint32_t emitterId) { Add(GRRecordedDraw::kEmitter, {}, emitterId); }

const std::vector<GRRecordedDraw>& GO3dObjDrawLog::GetRecorded() { return Recorded(); }

void GO3dObjDrawLog::Clear() {
    Recorded().clear();
    sbDrawLogOn = true;
}

void GO3dObjDrawLog::Stop() {
    Recorded().clear();
    sbDrawLogOn = false;
}

bool GO3dObjDrawLog::IsRecording() { return sbDrawLogOn; }

std::string GO3dObjDrawLog::Trace() {
    std::string out;
    char line[160];
    for (const GRRecordedDraw& d : Recorded()) {
        switch (d.eKind) {
        case GRRecordedDraw::kSubMesh: {
            const GO3dObjDrawParams& p = d.mParams;
            std::snprintf(line, sizeof line,
                          "obj %08X lod %u prim %u mat %u pass %u draw %u flags 0x%X colour %08X alpha %.2f special %u%s%s\n",
                          d.uiObjectId, p.uiLOD, p.uiPrimitiveIndex, p.uiMaterial, unsigned(p.ucPassMode), p.uiDrawMode,
                          p.uiRenderFlags, p.uiColour, double(p.fAlpha), unsigned(p.ucSpecialPass),
                          p.pfSkinMatrices ? " skinned" : "", p.pMorphVertices ? " morphed" : "");
            break;
        }
        case GRRecordedDraw::kEndVtxAttribMaterial: std::snprintf(line, sizeof line, "end vertex attributes\n"); break;
        case GRRecordedDraw::kBeginVtxAttribMaterial: std::snprintf(line, sizeof line, "begin vertex attributes\n"); break;
        case GRRecordedDraw::kEmitter: std::snprintf(line, sizeof line, "emitter %08X\n", d.uiObjectId); break;
        }
        out += line;
    }
    return out;
}
