// GODeactivableDistances: the auto-deactivation and physics distances of an object as passed in.
#pragma once

// A distance of 0 (or the largest float) means never.
struct GODeactivableDistances {
    float fDeactivation = 0.0f;
    float fPhysic = 0.0f;
};
