// model_text_fuzz.cpp - the 3D model text reader over any bytes, with every command read replayed
// into the recorder's lists (no device: the lists are built, not drawn).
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
    };
}

namespace {

void Record(void* context, int32_t kind, int32_t count, const Vertex36* vertices) {
    static_cast<CGraphicsRecorder*>(context)->Add(kind, count, vertices);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        const int32_t index = C3DModel_Create();
        C3DModel* model = C3DModel_Get(index);
        if (!C3DModel_ParseText(model, data, size)) return;
        // Replaying must stay bounded whatever the steps and counts say (the shapes clamp their steps).
        CGraphicsRecorder recorder;
        GR_Prim3D_Attach(Record, &recorder);
        for (const ModelCommand& c : model->commands) {
            if (c.kind == MODEL_PRIMITIVE_BEGIN) GR_Prim3D_Begin(c.F(0) >= 0 && c.F(0) < 8 ? int32_t(c.F(0)) : 0, Legacy3DTexture{});
            else if (c.kind == MODEL_VERTEX) GR_Prim3D_Vertex(c.F(0), c.F(1), c.F(2));
            else if (c.kind == MODEL_PRIMITIVE_END) GR_Prim3D_End();
        }
        GR_Prim3D_Detach();
    });
    C3DModel_FreeAll();
    return 0;
}
