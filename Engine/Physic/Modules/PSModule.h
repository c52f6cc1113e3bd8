// PSModule: a physics module that steers a rigid body before, during and after its collisions.
// This first version is the interface the body's module lists use (priority, context mask,
// active flags, the four stage calls); the module types come with the modules themselves.
#pragma once

#include <cstdint>

class PSManifold;
class PSRigidBody;

class PSModule {
public:
    // Bits of GetActiveFlags: the stages the module runs in.
    static constexpr uint32_t kActive_Pre = 0x1;
    static constexpr uint32_t kActive_Update = 0x2;
    static constexpr uint32_t kActive_Post = 0x4;
    static constexpr uint32_t kActive_Final = 0x8;

    PSModule() = default;
    virtual ~PSModule() = default;
    PSModule(const PSModule&) = delete;
    PSModule& operator=(const PSModule&) = delete;

    virtual uint32_t GetType() const { return 0; }
    virtual uint32_t GetActiveFlags() const { return 0; }
    virtual void PreUpdate(float dt) { (void)dt; }
    virtual uint32_t Update(PSManifold* manifold, float dt, uint32_t& word) {
        (void)manifold;
        (void)dt;
        (void)word;
        return 0;
    }
    virtual void PostUpdate(float dt) { (void)dt; }
    virtual void FinalUpdate(float dt) { (void)dt; }
    virtual void DoAction(uint32_t action, void* data) {
        (void)action;
        (void)data;
    }
    // Bit 0: the body moves by animation (move-by-animation modules only).
    virtual uint32_t GetMoveByAnimParams() const { return 0; }

    uint32_t GetPriority() const { return muiPriority; }
    void SetPriority(uint32_t p) { muiPriority = p; }
    uint32_t GetContextMask() const { return muiContextMask; }
    void SetContextMask(uint32_t m) { muiContextMask = m; }
    PSRigidBody* GetOwner() const { return mpOwner; }
    void SetOwner(PSRigidBody* owner) { mpOwner = owner; }

    // Links of the body's four stage lists (pre, update, post, final).
    PSModule* mapNext[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    uint32_t muiPriority = 0;
    uint32_t muiContextMask = 0;
    PSRigidBody* mpOwner = nullptr;
};
