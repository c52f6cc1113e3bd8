// Reading a logic sandbox from tests: an object's logic and the trace lines holding a text.
#pragma once

#include <cstdint>
#include <string>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sandboxtest {

// The logic of a sandbox object as the class the test placed, or null once it is gone.
template <class T>
T* LogicOf(sandbox::LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(o), nullptr, nullptr, kGOType_Any);
    return obj != nullptr && obj->GetLogicInstance() != nullptr ? static_cast<T*>(obj->GetLogicInstance()->GetLogicObj())
                                                                 : nullptr;
}

// How many trace lines contain `part`.
inline uint32_t TraceLinesWith(const sandbox::LogicSandbox& sb, const std::string& part) {
    uint32_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

// The frame of the first trace line containing `part` (-1 when none).
inline int FirstFrameWith(const sandbox::LogicSandbox& sb, const std::string& part) {
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos && l.size() > 1 && l[0] == 'F') return std::stoi(l.substr(1));
    }
    return -1;
}

}  // namespace sandboxtest
