// model.cpp - the model table, command lists, the primitive recorder and drawing a model.
#include "draw/legacy3d/model.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "gfx/device/matrix.h"
#include "gfx/device/view.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"

namespace {

// The position in this table is the model's index. A destroyed model leaves a null slot, so the
// indices of the others do not move.
std::vector<std::unique_ptr<C3DModel>> g_models;
int32_t g_buffersMade = 0;

// Draw colours are stored with bit 0 cleared, so a colour key of 1 can never equal one of them.
constexpr int32_t kNothingToRecolour = 1;

void Append(std::vector<Vertex36>& list, const Vertex36* v, int32_t n) { list.insert(list.end(), v, v + n); }

// Frees the device buffer only; the vertices stay, so the next DrawList can build the buffer again
// from them.
void ReleaseList(RecorderList& list) {
    if (list.hasBuffer) VertexBuffer_ReleaseDevice(&list.buffer);
    list.buffer = GfxGLBuffer{};
    list.hasBuffer = false;
}

void DrawList(RecorderList& list, int32_t kind, CTexture* texture) {
    if (list.vertices.empty()) return;
    const int32_t count = int32_t(list.vertices.size());
    if (!list.hasBuffer) {
        // The buffer is made at the first draw that needs it. If creation fails, hasBuffer stays
        // false, nothing is drawn and the next draw tries again.
        if (!VertexBuffer_CreateDevice(&list.buffer, 36, count, 0)) return;
        VertexBuffer_UpdateDevice(&list.buffer, list.vertices.data(), count * 36);
        list.hasBuffer = true;
        ++g_buffersMade;
    }
    VertexBuffer_DrawDevice(kind, count, 0, 36, texture, &list.buffer);
}

// Adapts the plain function pointer of the sink to the recorder's method; the context is the
// recorder given to GR_Prim3D_Attach.
void RecordInto(void* context, int32_t kind, int32_t count, const Vertex36* vertices) {
    static_cast<CGraphicsRecorder*>(context)->Add(kind, count, vertices);
}

// The entry takes precedence over the id, as in GR_Prim3D_Begin, so the drawn texture matches the
// coordinates staged for it.
CTexture* DeviceTextureOf(const Legacy3DTexture& texture) {
    const int32_t id = texture.entry ? texture.entry->texture : texture.id;
    return id != -1 && GR_Texture_Exists(id) ? GR_Texture_GetTexture(id) : nullptr;
}

// Vertices with their own colour are left out, and so are begin and end. The shape test relies on
// the kinds from MODEL_BLOCK to MODEL_FLOOR being consecutive.
bool TakesDrawColour(int32_t kind) {
    return kind == MODEL_VERTEX || kind == MODEL_VERTEX_TEXTURE || kind == MODEL_VERTEX_NORMAL ||
           kind == MODEL_VERTEX_NORMAL_TEXTURE || (kind >= MODEL_BLOCK && kind <= MODEL_FLOOR);
}

// Turns one command back into the call it stands for. The commands hold no texture, which is why
// one model can be replayed with several.
void Replay(const ModelCommand& c, const Legacy3DTexture& t) {
    switch (c.kind) {
        // The primitive kind is stored as a float, so it is rounded: 3.9999 still gives 4, where a
        // plain cast would give 3.
        case MODEL_PRIMITIVE_BEGIN: GR_Prim3D_Begin(int32_t(std::lround(c.F(0))), t); break;
        case MODEL_PRIMITIVE_END: GR_Prim3D_End(); break;
        case MODEL_VERTEX: GR_Prim3D_Vertex(c.F(0), c.F(1), c.F(2)); break;
        case MODEL_VERTEX_COLOUR: GR_Prim3D_VertexColour(c.F(0), c.F(1), c.F(2), c.I(3), c.F(4)); break;
        case MODEL_VERTEX_TEXTURE: GR_Prim3D_VertexTexture(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4)); break;
        case MODEL_VERTEX_TEXTURE_COLOUR:
            GR_Prim3D_VertexTextureColour(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.I(5), c.F(6));
            break;
        case MODEL_VERTEX_NORMAL: GR_Prim3D_VertexNormal(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5)); break;
        case MODEL_VERTEX_NORMAL_COLOUR:
            GR_Prim3D_VertexNormalColour(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), c.I(6), c.F(7));
            break;
        case MODEL_VERTEX_NORMAL_TEXTURE:
            GR_Prim3D_VertexNormalTexture(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), c.F(6), c.F(7));
            break;
        case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR:
            GR_Prim3D_VertexNormalTextureColour(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), c.F(6), c.F(7), c.I(8),
                                                c.F(9));
            break;
        case MODEL_BLOCK: GR_Draw3D_Block(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7)); break;
        case MODEL_CYLINDER:
            // Only the integer 1 counts as closed; any other value leaves the caps out.
            GR_Draw3D_Cylinder(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7), c.I(8) == 1, c.I(9));
            break;
        case MODEL_CONE:
            GR_Draw3D_Cone(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7), c.I(8) == 1, c.I(9));
            break;
        case MODEL_ELLIPSOID:
            GR_Draw3D_Ellipsoid(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7), c.I(8));
            break;
        case MODEL_WALL: GR_Draw3D_Wall(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7)); break;
        case MODEL_FLOOR: GR_Draw3D_Floor(c.F(0), c.F(1), c.F(2), c.F(3), c.F(4), c.F(5), t, c.F(6), c.F(7)); break;
        default: break;
    }
}

}  // namespace

float ModelCommand::F(int i) const {
    float f;
    // Copying the bytes reads the slot as a float without breaking the aliasing rules that a
    // pointer cast would.
    std::memcpy(&f, &bits[i], 4);
    return f;
}

void ModelCommand::SetF(int i, float v) { std::memcpy(&bits[i], &v, 4); }

// These indices must match the slots that Replay reads with I(); a slot marked wrongly would have
// its bits taken for the other type.
bool ModelCommand_IsIntegerField(int32_t kind, int32_t index) {
    switch (kind) {
        case MODEL_VERTEX_COLOUR: return index == 3;
        case MODEL_VERTEX_TEXTURE_COLOUR: return index == 5;
        case MODEL_VERTEX_NORMAL_COLOUR: return index == 6;
        case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR: return index == 8;
        case MODEL_CYLINDER: case MODEL_CONE: return index == 8 || index == 9;
        case MODEL_ELLIPSOID: return index == 8;
        default: return false;
    }
}

CGraphicsRecorder::~CGraphicsRecorder() { ReleaseBuffers(); }

// Strips and fans are broken up into separate lines and triangles, so that any number of
// primitives can be joined in three lists and drawn with at most three calls. A line strip of 4
// vertices becomes 3 lines, or 6 vertices.
void CGraphicsRecorder::Add(int32_t kind, int32_t count, const Vertex36* v) {
    switch (kind) {
        case PRIM3D_POINTS: Append(points.vertices, v, count); break;
        case PRIM3D_LINES: Append(lines.vertices, v, count); break;
        case PRIM3D_LINE_STRIP:
            for (int32_t i = 0; i + 1 < count; ++i) Append(lines.vertices, v + i, 2);
            break;
        case PRIM3D_TRIANGLES: Append(triangles.vertices, v, count); break;
        case PRIM3D_TRIANGLE_STRIP:
            for (int32_t t = 0; t + 2 < count; ++t) {
                // Every second triangle of a strip is wound the other way, so the odd ones swap
                // their outer vertices: vertices 0 to 3 give (0, 1, 2) and (3, 2, 1).
                const Vertex36 tri[3] = {t % 2 ? v[t + 2] : v[t], v[t + 1], t % 2 ? v[t] : v[t + 2]};
                Append(triangles.vertices, tri, 3);
            }
            break;
        case PRIM3D_TRIANGLE_FAN:
            // Each triangle starts at the fan's first vertex: 4 vertices give (0, 1, 2) and (0, 2,
            // 3).
            for (int32_t t = 1; t + 1 < count; ++t) {
                const Vertex36 tri[3] = {v[0], v[t], v[t + 1]};
                Append(triangles.vertices, tri, 3);
            }
            break;
        default: break;
    }
}

void CGraphicsRecorder::SetColour(uint32_t colour) {
    // A key with bit 0 set means that no vertex follows the draw colour. Comparing it below could
    // otherwise match vertices that have a colour of their own.
    if (colourKey & 1u) return;
    const uint32_t c = colour & 0xFFFFFFFEu;
    for (RecorderList* list : {&triangles, &lines, &points})
        for (Vertex36& v : list->vertices)
            if (v.colour == colourKey) v.colour = c;
    // The buffers still hold the old colour. Releasing them makes the next draw upload the changed
    // vertices.
    ReleaseBuffers();
    colourKey = c;
}

void CGraphicsRecorder::Draw(float x, float y, float z) {
    CMatrix saved, translation, world;
    GR_GetMatrix(MATRIX_WORLD, &saved);
    Matrix_SetIdentity(&translation);
    translation.At(3, 0) = x;
    translation.At(3, 1) = y;
    translation.At(3, 2) = z;
    // The translation is the left factor, so the model is moved first and the current world
    // transform then applies to the moved model.
    Matrix_Multiply(&world, &translation, &saved);
    GR_SetMatrix(MATRIX_WORLD, &world);
    GR_InvalidateViewBounds();
    const bool repeat = GR_GetTextureRepeat();
    GR_SetTextureRepeat(true);
    DrawList(triangles, PRIM3D_TRIANGLES, deviceTexture);
    DrawList(lines, PRIM3D_LINES, deviceTexture);
    DrawList(points, PRIM3D_POINTS, deviceTexture);
    GR_SetTextureRepeat(repeat);
    // The caller's world matrix and repeat setting are put back, so drawing a model does not shift
    // what is drawn next.
    GR_SetMatrix(MATRIX_WORLD, &saved);
    GR_InvalidateViewBounds();
}

void CGraphicsRecorder::ReleaseBuffers() {
    ReleaseList(triangles);
    ReleaseList(lines);
    ReleaseList(points);
}

C3DModel::~C3DModel() { Clear(); }

// Removes the recorders along with the commands, since they hold geometry built from them. The
// model owns these plain pointers.
void C3DModel::Clear() {
    commands.clear();
    for (CGraphicsRecorder* r : recorders) delete r;
    recorders.clear();
}

// The lowest free slot is reused before the table grows: after destroying 1 of models 0, 1 and 2,
// the next model gets index 1.
int32_t C3DModel_Create() {
    for (size_t i = 0; i < g_models.size(); ++i)
        if (!g_models[i]) {
            g_models[i] = std::make_unique<C3DModel>();
            return int32_t(i);
        }
    g_models.push_back(std::make_unique<C3DModel>());
    return int32_t(g_models.size()) - 1;
}

// Gives null for a negative index, one past the end and an emptied slot alike; the functions
// taking an index rely on this to ignore bad ones.
C3DModel* C3DModel_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_models.size() ? g_models[size_t(index)].get() : nullptr;
}

void C3DModel_Destroy(int32_t index) {
    if (C3DModel_Get(index)) g_models[size_t(index)].reset();
}

void C3DModel_Clear(int32_t index) {
    if (C3DModel* m = C3DModel_Get(index)) m->Clear();
}

void C3DModel_AddCommand(int32_t index, const ModelCommand& command) {
    if (C3DModel* m = C3DModel_Get(index)) m->commands.push_back(command);
}

void C3DModel_Draw(int32_t index, float x, float y, float z, const Legacy3DTexture& texture) {
    C3DModel* m = C3DModel_Get(index);
    if (!m) return;
    const intptr_t key = texture.Key();
    for (size_t i = 0; i < m->recorders.size(); ++i) {
        CGraphicsRecorder* r = m->recorders[i];
        if (r->textureKey != key) continue;
        // A texture id that now names another device texture (freed, then loaded again) rebuilds.
        if (!texture.entry && texture.id != -1 &&
            (!GR_Texture_Exists(texture.id) || GR_Texture_GetTexture(texture.id) != r->deviceTexture)) {
            // The recorder is freed before its pointer is erased. The loop must then stop, because
            // the erase has shifted the later entries, and the code below it builds a replacement.
            delete r;
            m->recorders.erase(m->recorders.begin() + std::ptrdiff_t(i));
            break;
        }
        const uint32_t drawColour = GR_GetColour() & 0xFFFFFFFEu;
        // Recolouring costs a pass over the vertices and new buffers, so it is done only when the
        // draw colour differs from the recorded one.
        if (r->colourKey != uint32_t(kNothingToRecolour) && r->colourKey != drawColour) r->SetColour(GR_GetColour());
        r->Draw(x, y, z);
        return;
    }
    auto* r = new CGraphicsRecorder();
    // Set before recording, as the replayed vertices take this same colour, with bit 0 cleared,
    // and SetColour later finds them by it.
    r->colourKey = GR_GetColour() & 0xFFFFFFFEu;
    r->textureKey = key;
    r->deviceTexture = DeviceTextureOf(texture);
    m->recorders.push_back(r);
    if (!C3DModel_Record(*m, r, texture)) r->colourKey = uint32_t(kNothingToRecolour);
    r->Draw(x, y, z);
}

bool C3DModel_Record(const C3DModel& model, CGraphicsRecorder* recorder, const Legacy3DTexture& texture) {
    // The sink must be attached before the first command and detached after the last, or
    // primitives would reach the batcher, or later drawing would end up in this recorder.
    GR_Prim3D_Attach(RecordInto, recorder);
    bool tookDrawColour = false;
    for (const ModelCommand& c : model.commands) {
        Replay(c, texture);
        tookDrawColour = tookDrawColour || TakesDrawColour(c.kind);
    }
    GR_Prim3D_Detach();
    return tookDrawColour;
}

// Destroys the models along with their recorders and device buffers. The table is emptied as well,
// so indices start from 0 again, while the buffer count carries on.
void C3DModel_FreeAll() { g_models.clear(); }

int32_t C3DModel_BuffersMade() { return g_buffersMade; }
