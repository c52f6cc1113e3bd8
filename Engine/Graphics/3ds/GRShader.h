// Vertex-shader programs: a shader container (DVLB with one DVLP program and one DVLE per entry
// point) turned at load time into finished command blocks: one that uploads the whole program
// and one per entry point that loads its constants.
#pragma once

#include <cstdint>

// The thirteen entry points of the uber vertex shader; their contracts are in GRUberShader.h.
enum ShaderEntryPoints_e : uint8_t {
    kShader_Clear = 0,
    kShader_Emitter = 1,
    kShader_HUD2D = 2,
    kShader_HUD2DMasked = 3,
    kShader_HUDBackground = 4,
    kShader_MaterialMeshes = 5,
    kShader_MotionTrail = 6,
    kShader_Web = 7,
    kShader_ResolveToTexture = 8,
    kShader_ShadowReceiverOctree = 9,
    kShader_FullscreenBlur = 10,
    kShader_TextureToScreen = 11,
    kShader_Decals = 12,
    kShader_Count = 13,
    kShader_None = 255,
};

// One entry point, ready to bind.
struct GRShaderEntryPoint {
    const uint32_t* puiConstCmd = nullptr;  // loads the entry point's integer and float constants
    uint32_t uiConstCmdSize = 0;            // bytes
    uint16_t uiBoolMask = 0;                // booleans the entry point defines
    uint16_t uiBoolValues = 0;
    uint16_t uiEntryPoint = 0;  // first instruction
    uint16_t uiOutMask = 0;     // output registers o0..o6 written
    uint8_t uiInCount = 0;
    uint8_t uiOutCount = 0;
    uint8_t uiTexCoordOut = 0;
    uint32_t uiOutMap[7] = {};  // per output register, one semantic code per component (0x1F none)
    uint32_t uiOutAttrClock = 0;
};

// One loaded container. Main thread (loaded once at start-up).
class GRShader {
public:
    // Bytes of the program upload block for that many code words and operand descriptors.
    static uint32_t ProgramBlockBytes(uint32_t codeWords, uint32_t descriptors);
    // Writes the 84-word preamble of a program block at p; returns the position after it.
    static uint32_t* MakePrepareCmd(uint32_t* p);

    GRShader() = default;
    ~GRShader() { Release(); }
    GRShader(const GRShader&) = delete;
    GRShader& operator=(const GRShader&) = delete;

    // Reads a container of `bytes` bytes (kept in place: it is not copied) and builds the
    // program block and the entry-point records. False, with nothing loaded and a line in the
    // "shader" channel, when the container is malformed (every count, offset and table is
    // checked against its size) or memory runs out.
    bool LoadFromShBin(const uint32_t* container, uint32_t bytes);
    // Fills an entry-point record from its DVLE (dvleBytes bytes available from dvle) and writes
    // its constant block at constOut (ConstBlockBytes of the DVLE). False when a table lies
    // outside the DVLE's bytes.
    static bool InitEntryPoint(GRShaderEntryPoint& entry, const uint8_t* dvle, uint32_t dvleBytes, uint32_t* constOut);
    // Bytes of an entry point's constant block (8 per integer, 24 per float constant); false
    // when its constant table lies outside dvleBytes.
    static bool ConstBlockBytes(const uint8_t* dvle, uint32_t dvleBytes, uint32_t& bytes);
    // Frees the blocks and records; the shader is then empty (key 0).
    void Release();

    const uint32_t* GetProgramCmd() const { return mpuiProgramCmd; }
    uint32_t GetProgramCmdSize() const { return muiProgramCmdSize; }
    // Tells loaded programs apart in the state cache; never -1, 0 when nothing is loaded.
    int32_t GetKey() const { return miKey; }
    uint32_t GetEntryPointCount() const { return muiEntryPointCount; }
    const GRShaderEntryPoint* GetEntryPoint(unsigned i) const {
        return i < muiEntryPointCount ? &mpEntryPoints[i] : nullptr;
    }

private:
    uint32_t* mpuiProgramCmd = nullptr;
    uint32_t muiProgramCmdSize = 0;
    int32_t miKey = 0;
    GRShaderEntryPoint* mpEntryPoints = nullptr;
    uint32_t muiEntryPointCount = 0;
    uint32_t* mpuiConstCmds = nullptr;
};
