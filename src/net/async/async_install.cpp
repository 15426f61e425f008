// async_install.cpp - the step's asynchronous pump seam.
#include "net/async/async_install.h"

#include "datafile/frame_seams.h"
#include "input/gamepad/gamepad.h"
#include "net/async/async_requests.h"
#include "net/http/http_client.h"

namespace {

class FramePump : public IFrameAsync {
public:
    void Pump() override { Async_ProcessRequests(); }
};
FramePump g_framePump;

// Pads found or lost between steps reach scripts as posted system events, in the pump's order.
void PostGamepadEvent(int32_t map) { Async_PostEvent(map, GAMEPAD_SYSTEM_EVENT); }

}  // namespace

void AsyncRequests_Install() {
    HTTP_Init();
    Gamepad_SetEventPoster(PostGamepadEvent);
    FrameSeams seams = Frame_Seams();
    seams.async = &g_framePump;
    Frame_SetSeams(seams);
}
