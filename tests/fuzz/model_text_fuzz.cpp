// model_text_fuzz.cpp - the 3D model text reader over any bytes, with every command read replayed
// as a draw replays it (primitives, vertices of every form and the shapes) into a recorder's lists
// (no device: the lists are built, not drawn).
#include <string>
#include <vector>

#include "draw/legacy3d/legacy3d.h"
#include "draw/legacy3d/model.h"
#include "fuzz/fuzz_harness.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {
        "100\r\n1\r\n10     0.0000     0.0000     0.0000    32.0000    32.0000    16.0000     1.0000     1.0000     0.0000     0.0000\r\n",
        std::string("100\n") + '\0' + "3\n" + '\0' + "0 5.0000 0 0 0 0 0 0 0 0 0\n" + '\0' +
            "3 1.0000 2.0000 3.0000 65280.0000 0.5000 0 0 0 0 0\n" + '\0' + "1 0 0 0 0 0 0 0 0 0 0\n" + '\0',
        "100\n2\n11 0 0 0 10 10 20 2 1 1 24\n13 -5 -5 -5 5 5 5 1 1 12\n",
        // One command of every kind: the primitive around the vertex forms, then the six shapes.
        "100\n16\n0 4 0 0 0 0 0 0 0 0 0\n2 1 2 3 0 0 0 0 0 0 0\n3 1 2 3 255 0.5 0 0 0 0 0\n4 1 2 3 0.5 0.5 0 0 0 0 0\n"
        "5 1 2 3 0.5 0.5 65280 1 0 0 0\n6 1 2 3 0 0 1 0 0 0 0\n7 1 2 3 0 0 1 16711680 1 0 0\n8 1 2 3 0 0 1 0.5 0.5 0 0\n"
        "9 1 2 3 0 0 1 0.5 0.5 255 1\n1 0 0 0 0 0 0 0 0 0 0\n10 0 0 0 32 32 16 1 1 0 0\n11 0 0 0 10 10 20 2 1 0 8\n"
        "12 0 0 0 10 10 20 1 1 1 16\n13 -5 -5 -5 5 5 5 1 1 24 0\n14 0 0 0 10 0 10 1 1 0 0\n15 0 0 0 10 10 0 2 2 0 0\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        const int32_t index = C3DModel_Create();
        C3DModel* model = C3DModel_Get(index);
        if (!C3DModel_ParseText(model, data, size)) return;
        // Replaying must stay bounded whatever the steps and counts say (the shapes clamp their steps).
        CGraphicsRecorder recorder;
        C3DModel_Record(*model, &recorder, Legacy3DTexture{});
    });
    C3DModel_FreeAll();
    return 0;
}
