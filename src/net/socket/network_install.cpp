// network_install.cpp - the step's network update seam.
#include "net/socket/socket_table.h"

#include "datafile/frame_seams.h"

namespace {

class FrameNetwork : public IFrameNetwork {
public:
    void Update() override { Network_Update(); }
};
FrameNetwork g_frameNetwork;

}  // namespace

// Reads the current seams first and replaces only the network one, so the others are set back as
// they were.
void Network_Install() {
    FrameSeams seams = Frame_Seams();
    seams.network = &g_frameNetwork;
    Frame_SetSeams(seams);
}
