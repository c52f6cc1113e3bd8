// cullbench [--spheres N] [--boxes N] [--occluders N] [--frames N] [--seed S]: a scene of
// spheres and boxes, three cameras and occluder quads clipped frame by frame; prints each
// camera's visible and occluded counts beside a brute-force reference, and the occlusion
// statistics (full tests, occluders tried, hint hits).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tools/Lib/CullScene/CullScene.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

const char kUsage[] =
    "usage: cullbench [--spheres N] [--boxes N] [--occluders N] [--frames N] [--seed S]\n"
    "  Clips N spheres and N boxes for three cameras with occluder quads, prints per camera\n"
    "  and frame the visible and occluded counts, the brute-force reference and the\n"
    "  occlusion statistics. Exit status 1 when a result disagrees with the reference.\n";

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    uint32_t spheres = 3000, boxes = 2000, occluders = 32, frames = 10, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        // Picks the variable the option fills, so all five share the parsing below; an unknown
        // name leaves null.
        uint32_t* target = !std::strcmp(option, "--spheres")     ? &spheres
                           : !std::strcmp(option, "--boxes")     ? &boxes
                           : !std::strcmp(option, "--occluders") ? &occluders
                           : !std::strcmp(option, "--frames")    ? &frames
                           : !std::strcmp(option, "--seed")      ? &seed
                                                                 : nullptr;
        if (!target) {
            std::fprintf(stderr, "cullbench: unknown option '%s'\n", option);
            return tools::RefuseUsage(kUsage);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "cullbench: a value is missing after %s\n", option);
            return tools::RefuseUsage(kUsage);
        }
        // `option + 2` drops the two dashes from the name passed on, and `++i` consumes the value
        // so that the loop does not take it for an option.
        if (!tools::ReadNumberOption("cullbench", option + 2, argv[++i], 0, target)) return 2;
    }
    // Bounds the work, as every frame is also compared with a brute-force reference for each
    // camera.
    if (spheres + boxes > 200000 || occluders > 4096) {
        std::fprintf(stderr, "cullbench: at most 200000 objects and 4096 occluders\n");
        return 2;
    }
    CullScene scene(seed, spheres, boxes, occluders);
    std::printf("scene: %u spheres, %u boxes, %u occluders, %u cameras (main, main, other)\n", spheres, boxes,
                occluders, CullScene::kCams);
    bool ok = true;
    for (uint32_t f = 0; f < frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.Frame();
        // Only Frame is timed; the comparison and the printing come after the clock is read. A
        // steady clock is used because it cannot be set back during a measurement.
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        std::printf("frame %u: %.0f us\n", f, us);
        for (uint32_t c = 0; c < CullScene::kCams; ++c) {
            const GRClipCam& cam = *scene.mgr->GetClipCam(scene.handles[c]);
            const CullScene::Counts n = scene.Compare(c);
            // Objects the reference hides may still be shown if they are merely waiting for a
            // retest: with 40 hidden in the reference, 37 occluded and 3 missed add up to a match.
            // A single wrong or missedOld object is a mismatch whatever the sum.
            const bool match = n.wrong == 0 && n.missedOld == 0 && n.hidden + n.missed == n.refHidden;
            // One mismatch settles the final verdict, but the remaining cameras and frames are
            // still run and printed, which helps to see where the results part.
            ok = ok && match;
            std::printf(
                "  camera %u: visible %u occluded %u | reference visible %u occluded %u | not yet retested %u | %s"
                " | occluders %d, full tests %u, occluders tried %u, hint hits %u\n",
                c, n.visible, n.hidden, n.refVisible, n.refHidden, n.missed, match ? "match" : "MISMATCH",
                cam.miSelectedCount, cam.muiObjTests, cam.muiOccluderTests, cam.muiHintHits);
        }
    }
    std::printf("%s\n", ok ? "all frames match the reference" : "results differ from the reference");
    // The exit status carries the verdict for scripts: 1 for a mismatch, while refused numbers and
    // sizes give 2.
    return ok ? 0 : 1;
}
