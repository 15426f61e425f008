// async_install.cpp - the step's asynchronous pump seam.
#include "net/async/async_install.h"

#include "app/frame_seams.h"
#include "net/async/async_requests.h"
#include "net/http/http_client.h"

namespace {

class FramePump : public IFrameAsync {
public:
    void Pump() override { Async_ProcessRequests(); }
};
FramePump g_framePump;

}  // namespace

void AsyncRequests_Install() {
    HTTP_Init();
    FrameSeams seams = Frame_Seams();
    seams.async = &g_framePump;
    Frame_SetSeams(seams);
}
