// Joint stand-in: the island tag of its first body.
#include "Engine/Physic/Constraints/PSConstraint.h"

#include "Engine/Physic/Bodies/PSRigidBody.h"

uint16_t PSConstraint::GetIslandTag() const { return mpBodyA ? mpBodyA->GetIslandTagCopy() : 0xFFFF; }
