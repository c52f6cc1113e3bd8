// The foliage chunk writer.
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"

namespace tools {

// Writes a foliage chunk as nested sub-chunks in a fixed order: the leading word, the counts, the
// object arrays, then the instances. The instance count and the record lengths can be overridden
// without touching the nesting, so a damaged chunk still closes properly. WriteDemoFoliage fills a
// PakFoliage with no overrides and goes through the same writer.
void WriteFoliageChunk(PakWriter& w, const PakFoliage& f) {
    w.Begin(24, 1);
    w.Begin(1);
    w.U32(f.leadingWord);
    w.End();
    w.Begin(2);
    const uint32_t instances = f.instanceCountOverride >= 0 ? uint32_t(f.instanceCountOverride) : uint32_t(f.instances.size());
    const uint32_t counts[3] = {f.firstCount, f.secondCount, instances};
    const uint32_t bytes = f.countRecordBytes ? f.countRecordBytes : 12;
    // A size that is no multiple of 4 rounds up to whole words: 6 gives two counts. Sizes above 12
    // still give three.
    for (uint32_t i = 0; i < 3 && 4 * i < bytes; ++i) w.U32(counts[i]);
    w.End();
    for (uint32_t a = 0; a < 2; ++a) {
        const uint32_t n = a == 0 ? f.firstCount : f.secondCount;
        if (!n) continue;
        w.Begin(3 + a);
        for (uint32_t i = 0; i < n; ++i) {
            w.Begin(10);
            w.U32(0);  // the objects' own data, skipped by the reader
            w.End();
        }
        w.End();
    }
    if (!f.instances.empty()) {
        w.Begin(5);
        for (size_t k = 0; k < f.instances.size(); ++k) {
            const PakFoliageInstance& i = f.instances[k];
            w.Begin(11);
            PakWriter r;
            for (float m : i.matrix) r.F32(m);
            r.U32(i.foliageIndex);
            r.U32(i.param);
            r.F32(i.paramF);
            r.F32(i.distanceLimit);
            for (float c : i.center) r.F32(c);
            r.F32(i.radius);
            const std::vector<uint8_t>& d = r.Data();
            // Only the last record is cut. A cut of 96 bytes or more is ignored, which keeps the
            // subtraction from wrapping.
            const size_t keep = k + 1 == f.instances.size() && f.shortInstanceBytes < d.size() ? d.size() - f.shortInstanceBytes : d.size();
            w.Bytes(d.data(), keep);
            w.End();
        }
        w.End();
    }
    w.End();
}

}  // namespace tools

namespace tools {

void WriteDemoFoliage(PakWriter& w) {
    PakFoliage f;
    f.firstCount = 3;
    f.secondCount = 2;
    for (uint32_t i = 0; i < 6; ++i) {
        PakFoliageInstance in;
        in.foliageIndex = i % 2;
        // x runs from -5 to 5 in steps of 2, and the centre follows the translation.
        in.matrix[12] = in.center[0] = float(i) * 2.0f - 5.0f;
        in.matrix[14] = in.center[2] = 4.0f;
        in.radius = 1.0f;
        in.distanceLimit = i == 0 ? 0.0f : 40.0f;
        f.instances.push_back(in);
    }
    WriteFoliageChunk(w, f);
}

}  // namespace tools
