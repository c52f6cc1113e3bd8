// splinedemo: builds the demo level's spline (and a long open one) as run-time spline objects
// and prints their queries (point at a distance with and without a cursor, nearest point with
// axis weights, first contact with a sphere, tangents) beside a dense brute-force evaluation
// of the same Bezier curves, with the largest differences.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/GameObj/GOSpline.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/GameObjFixtures/SplineReference.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

// Builds two splines with the same subdivision count and compares each with a reference made from
// the same nodes. Control runs from Parse through Build to Show, which puts each query to the
// GOSpline and to its SplineReference and prints both answers. Differences are only reported: a
// large one does not change the exit code, which is 1 only when a spline could not be built.
constexpr char kUsage[] =
    "usage: splinedemo [--nodes N (2 to 1024)] [--subdivisions S] [--log CHANNELS]\n"
    "  builds the demo level's spline loop and an open spline of N nodes (default 12) with S\n"
    "  subdivisions (default 8) and prints their queries beside a brute-force evaluation\n";

// The open spline's size limits: its samples stay within the spline's sample limit.
constexpr uint32_t kMaxNodes = 1024;
constexpr uint32_t kMaxSubdivisions = 1024;

struct Options {
    uint32_t nodes = 12;
    uint32_t subdivisions = 8;
    // Cleared by an unknown argument, and also by a known option that comes last with no value
    // after it, because every match in Parse requires i + 1 < argc.
    bool ok = true;
    bool bad = false;  // a bad number, already reported
};

// Carries on after a bad value, so one run reports each bad value it meets.
Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc) {
            // The ++i consumes the value, so the loop does not go on to read it as an option of
            // its own.
            if (!tools::ReadNumberOption("splinedemo", "node count", argv[++i], 2, &o.nodes, kMaxNodes)) o.bad = true;
        } else if (std::strcmp(argv[i], "--subdivisions") == 0 && i + 1 < argc) {
            if (!tools::ReadNumberOption("splinedemo", "subdivision count", argv[++i], 0, &o.subdivisions,
                                         kMaxSubdivisions)) {
                o.bad = true;
            }
        } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            const char* list = argv[++i];
            const char* bad = nullptr;
            unsigned badLength = 0;
            // The whole list is checked before anything is enabled, so a list that fails the check
            // turns on no channel.
            if (platform::LogCheckList(list, &bad, &badLength)) {
                platform::LogEnableList(list);
            } else {
                std::fprintf(stderr, "splinedemo: unknown logging channel '%.*s' (vk3380 --help lists them)\n",
                             int(badLength), bad ? bad : "");
                o.bad = true;
            }
        } else {
            o.ok = false;
        }
    }
    return o;
}

// Returns a spline the caller must delete, or null when LoadDynamic fails. The definition points
// straight at the vector's storage, so the nodes must stay alive and unresized during the load;
// main keeps them until after both splines are deleted.
GOSpline* Build(const std::vector<BSplinePoint>& nodes, bool looped, uint32_t subdivisions) {
    GOSpline::StaticInit();
    GOSpline* s = new GOSpline(0);
    BSplineDefinition d;
    d.pPoints = nodes.data();
    d.uiPointCount = uint32_t(nodes.size());
    d.uiSubdivisions = subdivisions;
    d.uiFlags = looped ? BSplineDefinition::kFlag_Looped : 0u;
    if (!s || !s->LoadDynamic(d, 0)) {
        delete s;
        return nullptr;
    }
    return s;
}

void Print(const char* label, const BUVector3& v) {
    std::printf("%s (%8.3f %8.3f %8.3f)", label, double(v.x), double(v.y), double(v.z));
}

// The reference must come from the same nodes and looped flag as the spline, or the printed
// differences mean nothing.
void Show(const char* title, GOSpline* s, const tools::SplineReference& ref) {
    std::printf("== %s: %u nodes, %u subdivisions, %u samples, %u segments, %s\n", title, s->GetNodeCount(),
                s->GetSubdivisions(), s->GetSampleCount(), s->GetSegmentCount(), s->IsLooped() ? "looped" : "open");
    std::printf("   length: spline %.4f, dense curve %.4f\n", double(s->GetTotalLength()), ref.Length());

    std::printf("-- GetPosAbsolute (fraction of the length; spline point, dense-curve point, distance)\n");
    double worstPos = 0.0, worstCursor = 0.0, worstTan = 0.0;
    // Declared outside the loop so that its state carries from one query to the next as the
    // distance rises; a fresh cursor at each step would not test that.
    BSplineCursor cursor;
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        // Each side scales the same fraction by its own length, so a small difference in total
        // length does not build up along the curve. Step 10 of 40 gives 0.25 of either length.
        const float f = float(i) / float(steps);
        const float x = f * s->GetTotalLength();
        BUVector3 p, t, pc, tc;
        s->GetPosAbsolute(x, &p, &t, nullptr);
        s->GetPosAbsolute(x, &pc, &tc, &cursor);
        const BUVector3 q = ref.PositionAt(double(f) * ref.Length());
        const BUVector3 rt = ref.TangentAt(double(f) * ref.Length());
        const double err = (p - q).Length();
        worstPos = err > worstPos ? err : worstPos;
        worstCursor = std::fmax(worstCursor, double((p - pc).Length()));
        // With unit tangents this is 0 when the directions agree, 1 at a right angle and 2 when
        // they are opposite.
        worstTan = std::fmax(worstTan, double(1.0f - t.Dot(rt)));
        // Prints 9 of the 41 points; the largest differences still cover all 41.
        if (i % 5 == 0) {
            std::printf("   %4.2f ", double(f));
            Print("spline", p);
            Print("  dense", q);
            std::printf("  %.4f\n", err);
        }
    }
    std::printf("   largest difference %.4f; with a cursor vs without %.6f; tangents 1-cos %.5f\n", worstPos,
                worstCursor, worstTan);

    std::printf("-- GetNearestPoint (weights, point; spline fraction, dense fraction)\n");
    // The second set gives y no weight, so height should not affect which point is nearest.
    const BUVector3 weights[2] = {BUVector3(1, 1, 1), BUVector3(1, 0, 1)};
    const BUVector3 points[4] = {BUVector3(3, 9, 2), BUVector3(-12, -4, 7), BUVector3(20, 1, -3), BUVector3(0, 30, 0)};
    for (const BUVector3& w : weights) {
        for (const BUVector3& pt : points) {
            BUVector3 nearest, tangent;
            const float frac = s->GetNearestPoint(w, pt, &nearest, &tangent);
            const double dense = ref.NearestDistance(w, pt) / ref.Length();
            std::printf("   w(%g %g %g) ", double(w.x), double(w.y), double(w.z));
            Print("p", pt);
            std::printf("  spline %.4f  dense %.4f\n", double(frac), dense);
        }
    }

    std::printf("-- GetContactWithSphere (centre, radius; spline fraction, dense fraction)\n");
    const float radii[3] = {1.0f, 3.0f, 6.0f};
    for (int i = 0; i < 6; ++i) {
        // Takes the middle of each sixth of the curve, from 1/12 (0.083) to 11/12 (0.917).
        const float f = (float(i) + 0.5f) / 6.0f;
        // The 0.5 shift is less than the smallest radius, 1, so each sphere contains the curve
        // point it was placed from and the dense curve does touch it.
        const BUVector3 c = ref.PositionAt(double(f) * ref.Length()) + BUVector3(0.5f, 0.0f, 0.0f);
        const float r = radii[i % 3];
        const float frac = s->GetContactWithSphere(BUSphere(c, r));
        const double entry = ref.FirstEntry(c, r);
        Print("   c", c);
        // A negative entry means no contact and is printed as -1 undivided, so it cannot pass for
        // a small fraction.
        std::printf(" r %.1f  spline %.4f  dense %.4f\n", double(r), double(frac), entry < 0 ? -1.0 : entry / ref.Length());
    }
    const float far = s->GetContactWithSphere(BUSphere(BUVector3(1000, 1000, 1000), 2.0f));
    std::printf("   far sphere: %.1f\n", double(far));
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    const Options o = Parse(argc, argv);
    // Tested before ok, so a bad value mixed with an unknown argument exits with 2 and does not
    // reach the usage refusal.
    if (o.bad) return 2;
    if (!o.ok) return tools::RefuseUsage(kUsage);
    const std::vector<BSplinePoint> loop = tools::DemoSplineNodes();
    const std::vector<BSplinePoint> wavy = tools::WavySplineNodes(o.nodes);
    GOSpline* a = Build(loop, true, o.subdivisions);
    GOSpline* b = Build(wavy, false, o.subdivisions);
    if (!a || !b) {
        std::fprintf(stderr, "splinedemo: the splines could not be built\n");
        return 1;
    }
    Show("demo level loop", a, tools::SplineReference(loop, true));
    Show("wavy open spline", b, tools::SplineReference(wavy, false));
    delete a;
    delete b;
    return 0;
}
