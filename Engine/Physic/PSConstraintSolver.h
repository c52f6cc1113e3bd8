// PSConstraintSolver: solves the contacts and joints of one awake island. This first version
// solves nothing; the sequential impulse solver replaces it.
#pragma once

#include <cstdint>

class PSConstraint;
class PSManifold;

// Owned by the physics manager. Main thread.
class PSConstraintSolver {
public:
    PSConstraintSolver() = default;
    PSConstraintSolver(const PSConstraintSolver&) = delete;
    PSConstraintSolver& operator=(const PSConstraintSolver&) = delete;

    // Solves a run of manifolds and a run of joints of one island over one substep.
    void SolveGroup(PSManifold* const* manifolds, uint32_t manifoldCount, PSConstraint* const* constraints,
                    uint32_t constraintCount, float step);

    uint32_t GetGroupsSolved() const { return muiGroups; }

private:
    uint32_t muiGroups = 0;
};
