// The logic framework set up for one test: resource, package, parameter-block, logic and game
// object managers published through the engine's pointers, with helpers that make logic-code
// resources and objects running game classes, and run the logic passes of a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Support/PackageTestEnv.h"

class GLLogicInstance;
class GLLogicMgr;
class GOGameObj;
class RZLogicCode;

namespace test {

class LogicTestEnv {
public:
    // withStreaming: the package environment also runs a stream manager over a temporary ROM
    // directory (needed to open package files).
    explicit LogicTestEnv(bool withStreaming = false);
    ~LogicTestEnv();

    // The logic-code resource of a class (loaded for package 1 on first use).
    RZLogicCode* LogicCode(const std::string& className);
    // A plain object named `name` whose logic runs `className` (an unknown class leaves it
    // without a logic object), constructed, with Init and PostInit run; listed and active when
    // `run`. paramBlob: the logic's parameter block (size word first) or empty for none.
    GOGameObj* MakeObject(const std::string& name, const std::string& className, bool run = true,
                          const std::vector<uint8_t>& paramBlob = {});
    // The package index of the objects made from now on (none by default), set before their
    // logic is constructed.
    void SetObjectPackage(uint16_t package) { musObjectPackage = package; }
    // A logic instance that is not attached to an object, constructed for className.
    GLLogicInstance* MakeDetachedInstance(const std::string& className);

    // The logic passes of one frame in the main loop's order: requests, delayed messages,
    // logic update, post-logic updates, then queue 0, 1 and 2 each after the requests. The
    // frame counter (the logic manager's, there being no engine) advances by one per call.
    // measured defaults to dt.
    void Frame(float dt = 1.0f / 30.0f, float measured = -1.0f, float timeScale = 1.0f);
    uint32_t FrameCount() const { return muiFrame; }

    GLLogicMgr& Logic();
    PackageTestEnv& Packages() { return *mpPackages; }

private:
    std::unique_ptr<PackageTestEnv> mpPackages;
    std::vector<RZLogicCode*> mCodes;
    std::vector<GLLogicInstance*> mDetached;
    uint32_t muiFrame = 0;
    uint16_t musObjectPackage = 0xFFFF;
};

}  // namespace test
