// The stream manager constructed, started and published for the length of a test.
#pragma once

class STStreamMgr;

namespace test {

// Constructs the stream manager in its static buffer, publishes it through gpStreamMgrPtr and
// runs Init (drives mapped, workers running); the destructor quits it, destroys it and clears
// the pointer. One at a time; main (test) thread.
class StreamMgrScope {
public:
    StreamMgrScope();
    ~StreamMgrScope();
    StreamMgrScope(const StreamMgrScope&) = delete;
    StreamMgrScope& operator=(const StreamMgrScope&) = delete;

    STStreamMgr* Get() const { return mpMgr; }
    bool Started() const { return mbStarted; }

private:
    STStreamMgr* mpMgr = nullptr;
    bool mbStarted = false;
};

}  // namespace test
