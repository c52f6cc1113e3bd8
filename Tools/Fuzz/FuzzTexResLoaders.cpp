// libFuzzer target: arbitrary bytes read by the texture, binary-data, font, text-style, curve
// and motion-trail loaders (the first byte picks the type, the second the body version), then
// the loaded resource is queried (glyphs, measured width, curve values and tangents), its
// streamed data loaded from the same bytes and everything unloaded. Built without libFuzzer it
// is a driver that runs given files, or mutations of well-formed seeds made by our writers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZBinaryData.h"
#include "Engine/Resources/RZCurve.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/RZTexture.h"
#include "Engine/Resources/RZTextureFamily.h"
#include "Tools/Fuzz/TexResSeeds.h"
#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

const uint32_t kTypes[] = {kRes_Texture, kRes_BinaryData, kRes_Font, kRes_TextStyle, kRes_Curve, kRes_MotionTrail};

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    gpResourceMgrPtr = new RZResourceMgr();
    gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
}

// The payload wrapped as one chunk of the given version.
std::vector<uint8_t> Wrap(uint16_t version, const uint8_t* data, size_t size) {
    std::vector<uint8_t> b(12 + size);
    const uint32_t type = 5001, len = uint32_t(size);
    std::memcpy(b.data(), &type, 4);
    std::memcpy(b.data() + 4, &version, 2);
    std::memcpy(b.data() + 8, &len, 4);
    if (size) std::memcpy(b.data() + 12, data, size);
    return b;
}

void Query(RZResource* r, const uint8_t* data, size_t size) {
    float x = 0.0f;
    if (size >= 4) std::memcpy(&x, data + size - 4, 4);
    switch (r->GetType()) {
        case kRes_Font: {
            RZFont* f = static_cast<RZFont*>(r);
            for (uint32_t c = 0; c < 0x10000; c += 61) f->GetChar(uint16_t(c));
            break;
        }
        case kRes_TextStyle: static_cast<RZTextStyle*>(r)->MeasureString(u"Fuzz 42"); break;
        case kRes_Curve: {
            RZCurve* c = static_cast<RZCurve*>(r);
            BUVector2 t(0, 0);
            c->GetYFromXAbs(x);
            c->GetYFromXPercent(x);
            c->GetTangentFromXAbs(x, t);
            for (uint32_t i = 0; i < 4; ++i) {
                c->GetSampleNodeTangent(i, t);
                c->GetNode(i, t);
                c->GetNodeData(i);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x100000) return 0;
    Setup();
    const uint32_t type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    std::vector<uint8_t> bytes = Wrap(data[1], data + 2, size - 2);
    RZResource* r = RZCreateTextureFamilyResource(type, 0x0F0F0F0Fu);
    if (!r) return 0;
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (chunk.Read(s)) r->Load(chunk, s);
    Query(r, data, size);
    if (RZIsStreamedType(type)) {
        // The same bytes as the streamed data chunk: its first sub-chunk, then the data.
        BUMemStream d;
        d.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk dc, first;
        if (dc.Read(d) && dc.ReadSub(first, d)) static_cast<RZResourceDiscardable*>(r)->LoadDiscardableData(dc, d, 0);
        static_cast<RZResourceDiscardable*>(r)->UnloadDiscardableData();
    }
    r->UnresolveCRC();
    r->Unload();
    gpResourceMgrPtr->HashRemove(r);
    delete r;
    return 0;
}

#ifndef VK_LIBFUZZER
namespace {

void Usage(FILE* f) {
    std::fprintf(f,
                 "usage: fuzz_texres_loaders [--runs N] | --seeds DIR | INPUT...\n"
                 "  feeds the texture-family loaders N mutations of the fixture writers' seeds (default\n"
                 "  20000), or each INPUT file once; --seeds writes the seeds into DIR as a corpus for\n"
                 "  the libFuzzer build\n");
}

}  // namespace

// Runs each file given, or `runs` mutations (bytes changed or cut) of the seeds (--runs N), or
// writes the seeds into a directory as a corpus for the libFuzzer build (--seeds DIR).
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc > 1 && argv[1][0] == '-' && std::strcmp(argv[1], "--seeds") != 0 && std::strcmp(argv[1], "--runs") != 0) {
        std::fprintf(stderr, "fuzz_texres_loaders: unknown option '%s'\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    if (argc > 1 && (std::strcmp(argv[1], "--seeds") == 0 || std::strcmp(argv[1], "--runs") == 0) && argc != 3) {
        std::fprintf(stderr, "fuzz_texres_loaders: %s takes one value\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
        const std::vector<std::vector<uint8_t>> seeds = tools::TexResFuzzSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
            if (!tools::WriteHostFile(path, seeds[i].data(), seeds[i].size())) return 1;
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--runs") != 0) {
        for (int i = 1; i < argc; ++i) {
            std::vector<uint8_t> in;
            if (!tools::ReadHostFile(argv[i], in)) return 1;
            LLVMFuzzerTestOneInput(in.data(), in.size());
        }
        return 0;
    }
    unsigned long runs = 20000;
    if (argc == 3) {
        char* end = nullptr;
        runs = std::strtoul(argv[2], &end, 10);
        if (argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || runs > 100000000ul) {
            std::fprintf(stderr, "fuzz_texres_loaders: bad run count '%s'\n", argv[2]);
            return 2;
        }
    }
    const std::vector<std::vector<uint8_t>> seeds = tools::TexResFuzzSeeds();
    uint32_t r = 0x3380;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    for (unsigned long i = 0; i < runs; ++i) {
        std::vector<uint8_t> in = seeds[next() % seeds.size()];
        const uint32_t edits = 1 + next() % 8;
        for (uint32_t e = 0; e < edits && in.size() > 2; ++e) {
            const uint32_t at = 2 + next() % uint32_t(in.size() - 2);
            switch (next() % 4) {
                case 0: in[at] = uint8_t(next()); break;
                case 1: in[at] ^= uint8_t(1u << (next() % 8)); break;
                case 2: in.resize(at); break;
                default: in[at] = uint8_t((next() & 1) ? 0xFF : 0x7F); break;
            }
        }
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    std::printf("fuzz_texres_loaders: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
