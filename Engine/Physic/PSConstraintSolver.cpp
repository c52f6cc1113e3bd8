// Constraint solver: counts the groups it is given.
#include "Engine/Physic/PSConstraintSolver.h"

void PSConstraintSolver::SolveGroup(PSManifold* const* manifolds, uint32_t manifoldCount,
                                    PSConstraint* const* constraints, uint32_t constraintCount, float step) {
    (void)manifolds;
    (void)manifoldCount;
    (void)constraints;
    (void)constraintCount;
    (void)step;
    ++muiGroups;
}
