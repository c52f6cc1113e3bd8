// The demo courtyard's layout.
#include "Tools/Lib/colmapwriter/CourtyardLayout.h"

namespace tools {

const CourtyardLayout& DemoCourtyardLayout() {
    static const CourtyardLayout layout = [] {
        CourtyardLayout c;
        // Three treads of 0.25 rising towards the north wall, west of the middle.
        for (int k = 0; k < 3; ++k)
            c.steps.push_back({-4.5f, -2.5f, 2.6f + 0.8f * float(k), 5.0f, 0.25f * float(k + 1)});
        // A ramp up to 1 towards the east wall, in the south-east corner.
        c.ramps.push_back({1.5f, 5.0f, -4.5f, -2.5f, 0.0f, 1.0f});
        return c;
    }();
    return layout;
}

}  // namespace tools
