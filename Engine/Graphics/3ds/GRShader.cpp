// Shader container loading: the program upload block and the entry points' constant blocks.
#include "Engine/Graphics/3ds/GRShader.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Platform/Os/Log.h"

namespace {

// A DVLE header must reach this far because its last field read here, the output count, sits at
// byte 44.
constexpr uint32_t kDvleHeaderBytes = 48;
constexpr uint32_t kMaxDescriptors = 128;

// Assembles the word from single bytes, so it works at any alignment and on any host byte order.
// The offsets taken from a container are never checked for alignment.
uint32_t ShaderLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// True when [offset, offset + count * size) lies inside bytes.
bool Inside(uint32_t bytes, uint32_t offset, uint32_t count, uint32_t size) {
    // The offset test comes first so that bytes - offset cannot wrap below zero, and the 64-bit
    // product keeps a huge count from overflowing into a small size.
    return offset <= bytes && uint64_t(count) * size <= bytes - offset;
}

// Words of a chunked upload of n words to one register (commands of at most 128 words).
uint32_t ChunkedWords(uint32_t n) {
    // Must match what WriteChunked emits. A command of r words takes r + 1 words with its header,
    // plus one of padding when r is even. For n = 300 that is two full commands of 130 words and
    // one of 44 + 2, so 306 in all.
    const uint32_t r = n % 128;
    return 130 * (n / 128) + (r ? (r | 1) + 1 : 0);
}

// Writes n words from src (word k at src + k * stride bytes) to register reg in commands of at
// most 128 words, each padded to an even length.
uint32_t* WriteChunked(uint32_t* p, const uint8_t* src, uint32_t stride, uint32_t n, uint32_t reg) {
    for (uint32_t done = 0; done < n;) {
        // The first data word goes before the header, whose bits from 20 up count the r - 1 words
        // that follow it. When n is 0 nothing is written and p comes back unchanged.
        const uint32_t r = n - done < 128 ? n - done : 128;
        *p++ = ShaderLE32(src + uint64_t(done) * stride);
        *p++ = (r - 1) << 20 | 0x000F0000u | reg;
        for (uint32_t k = 1; k < r; ++k) *p++ = ShaderLE32(src + uint64_t(done + k) * stride);
        if ((r & 1) == 0) *p++ = 0;
        done += r;
    }
    return p;
}

std::atomic<int32_t> gNextKey{1};

}  // namespace

uint32_t GRShader::ProgramBlockBytes(uint32_t codeWords, uint32_t descriptors) {
    // The 360 bytes are 90 words: the 84 of MakePrepareCmd and three two-word commands that
    // LoadFromShBin writes around the uploads. Adding a command in either place means raising this
    // number, since the block is allocated from it.
    return 360 + 4 * (ChunkedWords(codeWords) + ChunkedWords(descriptors));
}

uint32_t* GRShader::MakePrepareCmd(uint32_t* p) {
    // Register 0x0251 with no byte enabled and nine extra words.
    *p++ = 0;
    *p++ = 0x00900251;
    // Nine extra words and one of padding, which keeps the command at an even length of 12.
    for (int i = 0; i < 10; ++i) *p++ = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // Thirty writes to register 0x0200 with no byte enabled.
        *p++ = 0;
        *p++ = 0x01D00200;
        // The word before the header is the first of the thirty writes, so 29 follow here and the
        // last zero is padding.
        for (int i = 0; i < 30; ++i) *p++ = 0;
        if (pass == 0) {
            *p++ = 0;
            *p++ = 0x00090229;  // no geometry stage
        }
    }
    *p++ = 0;
    *p++ = 0x00010244;  // the geometry unit does not run the vertex program
    *p++ = 0;
    *p++ = 0x000F0252;
    *p++ = 0xA0000000u;
    *p++ = 0x000A0289;
    return p;
}

bool GRShader::ConstBlockBytes(const uint8_t* dvle, uint32_t dvleBytes, uint32_t& bytes) {
    bytes = 0;
    if (dvleBytes < kDvleHeaderBytes) return false;
    const uint32_t off = ShaderLE32(dvle + 24), n = ShaderLE32(dvle + 28);
    if (!Inside(dvleBytes, off, n, 20)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t type = LE16(dvle + off + 20 * i);
        // These sizes must equal what InitEntryPoint writes: two words for an integer, six for a
        // float vector. Booleans take none because they go into the record's masks.
        bytes += type == 1 ? 8 : (type == 2 ? 24 : 0);
    }
    return true;
}

bool GRShader::InitEntryPoint(GRShaderEntryPoint& e, const uint8_t* dvle, uint32_t dvleBytes, uint32_t* constOut) {
    if (dvleBytes < kDvleHeaderBytes || std::memcmp(dvle, "DVLE", 4) != 0) return false;
    const uint32_t cOff = ShaderLE32(dvle + 24), cCount = ShaderLE32(dvle + 28);
    const uint32_t oOff = ShaderLE32(dvle + 40), oCount = ShaderLE32(dvle + 44);
    if (!Inside(dvleBytes, cOff, cCount, 20) || !Inside(dvleBytes, oOff, oCount, 8)) return false;
    // Reset only after the checks, so a refused DVLE leaves the caller's record untouched.
    e = GRShaderEntryPoint();
    e.uiEntryPoint = uint16_t(ShaderLE32(dvle + 8));
    const uint16_t inputs = LE16(dvle + 16);
    for (unsigned b = 0; b < 16; ++b) e.uiInCount = uint8_t(e.uiInCount + ((inputs >> b) & 1));

    uint32_t* p = constOut;
    for (uint32_t i = 0; i < cCount; ++i) {
        const uint8_t* c = dvle + cOff + 20 * i;
        const uint16_t type = LE16(c), reg = LE16(c + 2);
        const uint32_t x = ShaderLE32(c + 4), y = ShaderLE32(c + 8), z = ShaderLE32(c + 12), w = ShaderLE32(c + 16);
        if (type == 0) {
            if (reg >= 16) continue;
            e.uiBoolMask = uint16_t(e.uiBoolMask | 1u << reg);
            if (x & 1) e.uiBoolValues = uint16_t(e.uiBoolValues | 1u << reg);
        } else if (type == 1) {
            *p++ = (x & 0xFF) | (y & 0xFF) << 8 | (z & 0xFF) << 16 | (w & 0xFF) << 24;
            *p++ = 0x000F0000u | (0x02B1u + reg);
        } else if (type == 2) {
            // Four 24-bit values are packed into three words, W first. With X = 0x111111, Y =
            // 0x222222, Z = 0x333333 and W = 0x444444 the words are 0x44444433, 0x33332222 and
            // 0x22111111.
            const uint32_t X = x & 0xFFFFFF, Y = y & 0xFFFFFF, Z = z & 0xFFFFFF, W = w & 0xFFFFFF;
            *p++ = reg & 0xFFu;  // bit 31 clear: 24-bit float mode
            *p++ = 0x803F02C0u;
            *p++ = W << 8 | Z >> 16;
            *p++ = Z << 16 | Y >> 8;
            *p++ = Y << 24 | X;
            *p++ = 0;
        }
    }
    // The record only points into the caller's buffer, which must outlive it; it stays null-free
    // but has size 0 when there are no constants.
    e.puiConstCmd = constOut;
    e.uiConstCmdSize = uint32_t(p - constOut) * 4;

    for (uint32_t& m : e.uiOutMap) m = 0x1F1F1F1Fu;
    for (uint32_t i = 0; i < oCount; ++i) {
        const uint8_t* o = dvle + oOff + 8 * i;
        const uint16_t type = LE16(o), reg = LE16(o + 2), mask = LE16(o + 4);
        if (reg >= 7) continue;
        // k counts the components selected by the mask, not their position. Type 3 with mask 0xC
        // therefore puts codes 12 and 13 in components 2 and 3, giving 0x0D0C1F1F.
        uint32_t k = 0;
        for (unsigned c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            uint32_t code = 0x1F;
            switch (type) {
                case 0: code = k; if (k == 2) e.uiOutAttrClock |= 1u << 0; break;
                case 1: code = 4 + k; e.uiOutAttrClock |= 1u << 24; break;
                case 2: code = 8 + k; e.uiOutAttrClock |= 1u << 1; break;
                case 3: code = k < 2 ? 12 + k : 0x1F; e.uiOutAttrClock |= 1u << 8; e.uiTexCoordOut = 1; break;
                case 4: code = 16; e.uiOutAttrClock |= 3u << 16; e.uiTexCoordOut = 1; break;
                case 5: code = k < 2 ? 14 + k : 0x1F; e.uiOutAttrClock |= 1u << 9; e.uiTexCoordOut = 1; break;
                case 6: code = k < 2 ? 22 + k : 0x1F; e.uiOutAttrClock |= 1u << 10; e.uiTexCoordOut = 1; break;
                case 8: code = k < 3 ? 18 + k : 0x1F; e.uiOutAttrClock |= 1u << 24; break;
                default: break;
            }
            // Only this component's byte is replaced, so several records can share a register:
            // type 3 with mask 0x3 and type 4 with mask 0x4 together give 0x1F100D0C.
            e.uiOutMap[reg] = (e.uiOutMap[reg] & ~(0xFFu << (8 * c))) | code << (8 * c);
            ++k;
        }
    }
    // Counted after all records are merged, so a register shared by two of them counts once.
    for (unsigned r = 0; r < 7; ++r) {
        if (e.uiOutMap[r] == 0x1F1F1F1Fu) continue;
        e.uiOutMask = uint16_t(e.uiOutMask | 1u << r);
        ++e.uiOutCount;
    }
    return true;
}

bool GRShader::LoadFromShBin(const uint32_t* container, uint32_t bytes) {
    // Whatever was loaded goes first, so every failure below leaves the shader empty.
    Release();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(container);
    if (!b || bytes < 8 || std::memcmp(b, "DVLB", 4) != 0) {
        VK_LOG("shader", "no shader container (DVLB) in %u bytes", bytes);
        return false;
    }
    const uint32_t n = ShaderLE32(b + 4);
    if (n == 0 || !Inside(bytes, 8, n, 4)) {
        VK_LOG("shader", "shader container: %u entry points do not fit", n);
        return false;
    }
    // The program follows the offset table.
    const uint32_t dvlp = 8 + 4 * n;
    if (!Inside(bytes, dvlp, 1, 24)) {
        VK_LOG("shader", "shader container: no program block");
        return false;
    }
    // Both offsets count from the start of the program block, hence the bounds of bytes - dvlp.
    const uint32_t codeOff = ShaderLE32(b + dvlp + 8), codeCount = ShaderLE32(b + dvlp + 12);
    const uint32_t descOff = ShaderLE32(b + dvlp + 16), descCount = ShaderLE32(b + dvlp + 20);
    if (!Inside(bytes - dvlp, codeOff, codeCount, 4) || !Inside(bytes - dvlp, descOff, descCount, 8) ||
        descCount > kMaxDescriptors) {
        VK_LOG("shader", "shader container: code (%u words) or %u operand descriptors out of bounds", codeCount, descCount);
        return false;
    }
    // A first pass sums the constant sizes so that one array can serve all entry points and never
    // has to move while records point into it.
    uint32_t constWords = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t off = ShaderLE32(b + 8 + 4 * i);
        uint32_t cb = 0;
        if (off >= bytes || !ConstBlockBytes(b + off, bytes - off, cb)) {
            VK_LOG("shader", "shader container: entry point %u lies outside the container", i);
            return false;
        }
        constWords += cb / 4;
    }
    GRShaderEntryPoint* entries = new (std::nothrow) GRShaderEntryPoint[n];
    uint32_t* consts = new (std::nothrow) uint32_t[constWords ? constWords : 1];
    const uint32_t programBytes = ProgramBlockBytes(codeCount, descCount);
    uint32_t* program = new (std::nothrow) uint32_t[programBytes / 4];
    // Deleting a null pointer does nothing, so this covers any mix of failed allocations.
    if (!entries || !consts || !program) {
        delete[] entries;
        delete[] consts;
        delete[] program;
        VK_LOG("shader", "no memory for the shader's command blocks");
        return false;
    }
    // Each entry point writes its constants at c, which then moves on by the size actually
    // written.
    uint32_t* c = consts;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t off = ShaderLE32(b + 8 + 4 * i);
        if (!InitEntryPoint(entries[i], b + off, bytes - off, c)) {
            VK_LOG("shader", "shader container: entry point %u is no DVLE or its tables are out of bounds", i);
            delete[] entries;
            delete[] consts;
            delete[] program;
            return false;
        }
        c += entries[i].uiConstCmdSize / 4;
    }
    uint32_t* p = MakePrepareCmd(program);
    *p++ = 0;
    *p++ = 0x000F02CB;  // code upload index 0
    p = WriteChunked(p, b + dvlp + codeOff, 4, codeCount, 0x02CC);
    *p++ = 1;
    *p++ = 0x000F02BF;  // code upload done
    *p++ = 0;
    *p++ = 0x000F02D5;  // operand descriptor index 0
    // Descriptors are 8 bytes apart, but only the first word of each is uploaded.
    p = WriteChunked(p, b + dvlp + descOff, 8, descCount, 0x02D6);
    // Members are set only once everything has succeeded, and from here the object owns all three
    // arrays.
    mpuiProgramCmd = program;
    muiProgramCmdSize = uint32_t(p - program) * 4;
    mpEntryPoints = entries;
    mpuiConstCmds = consts;
    muiEntryPointCount = n;
    // Every successful load takes a new key, even into the same object, so a reload does not pass
    // for the program it replaced.
    miKey = gNextKey.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Pointers obtained earlier from the getters dangle after this. Clearing the members makes a
// second call, such as the destructor's, harmless.
void GRShader::Release() {
    delete[] mpuiProgramCmd;
    delete[] mpEntryPoints;
    delete[] mpuiConstCmds;
    mpuiProgramCmd = nullptr;
    mpEntryPoints = nullptr;
    mpuiConstCmds = nullptr;
    muiProgramCmdSize = 0;
    muiEntryPointCount = 0;
    miKey = 0;
}
