// resinfo: what the texture-family resources of a package file hold: textures (header and
// data loaded from the streamed area), fonts (glyph pages and metrics), text styles (metrics
// and a string's measured width), curves (values and tangents at given x), motion trails
// (point counts) and binary data.
//   resinfo FILE.pak [--text STRING] [--x X,X,...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZBinaryData.h"
#include "Engine/Resources/RZCurve.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/RZTexture.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

// The one package slot this tool uses: chunks are loaded into it, ResolveCRC runs on it and
// ForType looks resources up in it, so all three must pass the same number.
constexpr uint32_t kPackage = 1;

constexpr char kUsage[] =
    "usage: resinfo FILE.pak [--text STRING] [--x X,X,...]\n"
    "  prints the textures, fonts, text styles (with the measured width of STRING), curves (at\n"
    "  the given x), motion trails and binary data of a package\n";

int Usage() { return tools::RefuseUsage(kUsage); }

// Calls f for each reference of one resource type. Nothing is called when the manager has no
// record of the package, and entries without a resource pointer are passed over, so callbacks use
// ref.pResource unchecked. They cast it by the type they asked for, so a caller's type constant
// and its static_cast must change together.
template <class F>
void ForType(uint32_t type, F&& f) {
    RZPackageRez* rec = gpResourceMgrPtr->GetPackageRez(kPackage);
    if (rec) rec->mTypes[type].ForEachRef([&](RZRef& ref) {
        if (ref.pResource) f(ref);
    });
}

// main stops reading chunks at the discardable area, so the texture data is fetched here by file
// offset. The stream must still be open over the whole file at this point.
void Textures(BUStream& stream) {
    ForType(kRes_Texture, [&](RZRef& ref) {
        RZTexture* t = static_cast<RZTexture*>(ref.pResource);
        GRTextureImp* imp = t->GetLoadingTexture();
        if (!imp) return;
        const CMTextureHeader3DS& h = imp->GetHeader();
        std::printf("texture %08X: %ux%u format %u, %u levels, reduced part %s", t->GetCRC(), h.uiWidth, h.uiHeight,
                    h.uiFormat, h.uiLevels, imp->HasLowQuality() ? "at " : "none");
        // The line is put together from several printf calls: the one above ends in "at " or
        // "none", this one adds the number after "at ", and the newline comes last whether or not
        // data was loaded.
        if (imp->HasLowQuality()) std::printf("%u", imp->GetLowQualityOffset());
        // Offset 0 stands for no streamed data, so such a texture gets its header fields alone.
        if (ref.uiDiscardableOffset) {
            RZResourceDiscardableWithOffset req{t, ref.uiDiscardableOffset, uint16_t(kPackage),
                                                RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
            // A failed load is not reported: the line just ends after the header fields and the
            // exit code stays as it was.
            if (RZDiscardableDataLoadingThread::LoadDiscardableData(stream, &req, nullptr, false) && imp->GetData()) {
                std::printf(", %u bytes of data at file offset %u", imp->GetLoadedSize(), ref.uiDiscardableOffset);
            }
        }
        std::printf("\n");
    });
}

void Fonts() {
    ForType(kRes_Font, [](RZRef& ref) {
        RZFont* f = static_cast<RZFont*>(ref.pResource);
        std::printf("font %08X: version %u, %u glyphs, %u textures, %u pages in a table of %u\n", f->GetCRC(),
                    f->GetVersion(), f->GetGlyphCount(), f->GetTextureCount(), f->GetPagesUsed(), f->GetPageTableSize());
        std::printf("  spacing %g, space %g, line height %g, digit height %g, shift factor %g\n",
                    double(f->GetCharSpacing()), double(f->GetSpaceWidth()), double(f->GetLineHeight()),
                    double(f->GetDigitHeight()), double(f->GetShiftFactor()));
        for (uint32_t p = 0; p < f->GetPageTableSize(); ++p) {
            const RZFontChar* page = f->GetPage(p);
            // The page table may have gaps, which show up as null entries.
            if (!page) continue;
            std::string codes;
            uint32_t n = 0;
            for (uint32_t c = 0; c < RZFont::kPageSize; ++c) {
                if (!(page[c].uiFlags & RZFontChar::kFlag_Exists)) continue;
                ++n;
                // The page index is the high byte of the character code and the slot is the low
                // byte: page 0x01, slot 0x41 is code 0x0141. That glyph is counted in n but not
                // listed, because codes takes just 0x20 to 0x7E to keep the output printable.
                const uint32_t code = (p << 8) | c;
                if (code >= 0x20 && code < 0x7F) codes += char(code);
            }
            std::printf("  page %02X: %u glyphs %s\n", p, n, codes.c_str());
        }
        for (uint32_t i = 0; i < f->GetTextureCount(); ++i) {
            std::printf("  texture %u: %08X%s\n", i, f->GetTextureCRC(i), f->GetTexture(i) ? " (resolved)" : "");
        }
    });
}

// Both parameters hold the same text: the wide form is measured, the narrow form is what printf
// can show.
void Styles(const std::u16string& text, const std::string& narrow) {
    ForType(kRes_TextStyle, [&](RZRef& ref) {
        RZTextStyle* s = static_cast<RZTextStyle*>(ref.pResource);
        const float* c = s->GetColour();
        // A style whose font pointer is null prints font 00000000 here and line height 0 below.
        std::printf("text style %08X: font %08X, colour %.3f %.3f %.3f %.3f, scale %g x %g, flags %u\n", s->GetCRC(),
                    s->GetFont() ? s->GetFont()->GetCRC() : 0u, double(c[0]), double(c[1]), double(c[2]), double(c[3]),
                    double(s->GetScaleX()), double(s->GetScaleY()), s->GetFlags());
        std::printf("  spacing %g, space width %g, fixed width %g, line height %g\n", double(s->GetEffectiveSpacing()),
                    double(s->GetEffectiveSpaceWidth()), double(s->GetFixedWidth()),
                    s->GetFont() ? double(s->GetFont()->GetLineHeight()) : 0.0);
        std::printf("  \"%s\" measures %g\n", narrow.c_str(), double(s->MeasureString(text.c_str())));
    });
}

void Curves(const std::vector<float>& xs) {
    ForType(kRes_Curve, [&](RZRef& ref) {
        RZCurve* c = static_cast<RZCurve*>(ref.pResource);
        float first = 0, last = 0;
        c->GetRange(first, last);
        std::printf("curve %08X: %u nodes, %u samples, x from %g to %g\n", c->GetCRC(), c->GetNodeCount(),
                    c->GetSampleCount(), double(first), double(last));
        // Copied for each curve because the default points depend on that curve's own range. With
        // no --x, a curve running from 0 to 2 is sampled at 0, 0.5, 1, 1.5 and 2. Values given by
        // the user are passed on without clamping to the range.
        std::vector<float> at = xs;
        if (at.empty()) {
            for (int i = 0; i <= 4; ++i) at.push_back(first + (last - first) * float(i) / 4.0f);
        }
        for (float x : at) {
            BUVector2 t(0, 0);
            c->GetTangentFromXAbs(x, t);
            std::printf("  x %g: y %g, tangent (%.4f, %.4f)\n", double(x), double(c->GetYFromXAbs(x)), double(t.x),
                        double(t.y));
        }
    });
}

void Trails() {
    ForType(kRes_MotionTrail, [](RZRef& ref) {
        RZMotionTrail* m = static_cast<RZMotionTrail*>(ref.pResource);
        std::printf("motion trail %08X: duration %g s, rate %g, %u subdivisions -> %u points; key times %g %g %g; "
                    "length %g to %g\n",
                    m->GetCRC(), double(m->GetDuration()), double(m->GetSampleRate()), m->GetSubdivisions(),
                    m->GetPointCount(), double(m->GetKeyTime(0)), double(m->GetKeyTime(1)), double(m->GetKeyTime(2)),
                    double(m->GetMinLength()), double(m->GetFullLength()));
    });
}

void Binaries() {
    ForType(kRes_BinaryData, [](RZRef& ref) {
        RZBinaryData* b = static_cast<RZBinaryData*>(ref.pResource);
        std::printf("binary data %08X: %u bytes\n", b->GetCRC(), b->GetSize());
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    // The file must come first, so an option in its place is refused.
    if (argc < 2 || argv[1][0] == '-') return Usage();
    std::string text = "HELLO 3380";
    std::vector<float> xs;
    for (int i = 2; i < argc; ++i) {
        // An option given as the last argument, without its value, fails the i + 1 test and ends
        // in the usage message.
        if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
            text = argv[++i];
        } else if (std::strcmp(argv[i], "--x") == 0 && i + 1 < argc) {
            for (char* p = argv[++i]; *p;) {
                char* end = nullptr;
                xs.push_back(std::strtof(p, &end));
                // strtof leaves end at p when it finds no number, which refuses "1,,2" and "1x"
                // and also keeps the loop from standing still. A trailing comma, as in "1,", is
                // accepted because the text ends right after it.
                if (end == p) return Usage();
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            return Usage();
        }
    }
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    // A file that could not be opened leaves bytes empty and is caught here too. The upper bound
    // keeps the size within the 32 bits that Open is given.
    if (bytes.size() < 12 || bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "resinfo: cannot read %s\n", argv[1]);
        return 1;
    }
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    gpResourceMgrPtr = new RZResourceMgr();
    uint8_t fileHeader[12];
    // Steps over the 12-byte file header, whose content is not looked at, so that the first chunk
    // is read from offset 12.
    if (stream.Read(fileHeader, 12) != 12) {
        std::fprintf(stderr, "resinfo: %s is too short\n", argv[1]);
        return 1;
    }
    bool ok = true;
    LDChunk chunk;
    while (chunk.Read(stream) && chunk.GetType() != kChunk_DiscardableData) {
        // A chunk that fails to load does not stop the run: the rest is still loaded and printed,
        // and ok turns the exit code to 1 at the end.
        if (!gpResourceMgrPtr->LoadChunkFor(chunk, stream, kPackage)) {
            std::fprintf(stderr, "resinfo: chunk %u is corrupt\n", chunk.GetType());
            ok = false;
        }
    }
    // Runs after the last chunk and before the printing, since Fonts and Styles report on the
    // texture and font pointers.
    gpResourceMgrPtr->ResolveCRC(kPackage);
    // Widens char by char without decoding: "HI" becomes the two units 0x48 and 0x49.
    std::u16string wide(text.begin(), text.end());
    Textures(stream);
    Fonts();
    Styles(wide, text);
    Curves(xs);
    Trails();
    Binaries();
    delete gpResourceMgrPtr;
    gpResourceMgrPtr = nullptr;
    return ok ? 0 : 1;
}
