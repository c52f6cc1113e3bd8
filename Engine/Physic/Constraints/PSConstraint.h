// PSConstraint: a joint between one or two rigid bodies. This first version holds only the two
// bodies and the island tag the world sorts joints by; hinges, cones and point-to-point joints
// come with the joints themselves.
#pragma once

#include <cstdint>

class PSRigidBody;

class PSConstraint {
public:
    PSConstraint(PSRigidBody* a, PSRigidBody* b) : mpBodyA(a), mpBodyB(b) {}
    virtual ~PSConstraint() = default;
    PSConstraint(const PSConstraint&) = delete;
    PSConstraint& operator=(const PSConstraint&) = delete;

    PSRigidBody* GetBodyA() const { return mpBodyA; }
    PSRigidBody* GetBodyB() const { return mpBodyB; }
    uint16_t GetIslandTag() const;

private:
    PSRigidBody* mpBodyA;
    PSRigidBody* mpBodyB;
};
