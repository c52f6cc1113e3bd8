// A demo logic class that plays a movie on the lower screen through the movie table: at engine
// frame 60 it takes a movie handle and prepares "DemoMovie" with itself as owner, plays it when
// it is ready, logs the ready, started, failed and ended messages, and gives the handle back
// once the movie has ended.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class DemoMovieLogic : public BaseObject {
public:
    static constexpr uint32_t kStartFrame = 60;

    explicit DemoMovieLogic(void* paramData);
    ~DemoMovieLogic() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiHandle = 0xFFFFFFFFu;
    bool mbStarted = false;
    bool mbEnded = false;
};
