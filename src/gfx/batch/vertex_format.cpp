// vertex_format.cpp - vertex format records and their table.
#include "gfx/batch/vertex_format.h"

#include <memory>

#include "gfx/batch/vertex_builder.h"

namespace {

struct FormatTable {
    std::unique_ptr<CHash> table;
    // Must be cleared whenever its format is freed, because VertexFormat_Find reads the id through
    // it before asking the table.
    CVertexFormat* cached = nullptr;  // the last format found (or null)
    int32_t nextSerial = 0;
};

FormatTable g_formats;

constexpr int32_t kUserBit = 0x1000000;

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    // Indexed by type. An unknown type has size 0, so AddElement still lists it but the stride
    // does not grow.
    static const int32_t sizes[] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? sizes[type] : 0;
}

// The offset is the stride before the element is added. Three floats, a colour and two floats land
// at 0, 12 and 16 and leave a stride of 24.
void CVertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
    elements.push_back({stride, type, usage, bit});
    elementMask |= bit;
    stride += VertexFormat_TypeSize(type);
    // The range test keeps the shift within the 32 bits of the mask.
    if (usage >= 0 && usage < 32) usageMask |= 1u << usage;
}

void VertexFormat_InitModule() {
    if (g_formats.table) g_formats.table->Clear(CHash::CLEAR_DELETE);
    g_formats.table = std::make_unique<CHash>(128);
    g_formats.cached = nullptr;
    g_formats.nextSerial = 0;
}

void VertexFormat_ShutdownModule() {
    if (g_formats.table) g_formats.table->Clear(CHash::CLEAR_DELETE);
    g_formats = FormatTable{};
}

int32_t VertexFormat_Register(CVertexFormat* format) {
    // Makes the table on first use, so registering does not depend on an earlier init call.
    if (!g_formats.table) VertexFormat_InitModule();
    format->id = kUserBit | g_formats.nextSerial++;
    g_formats.table->Insert(format->id, format);
    VertexFormat_BuildElements(format);
    return format->id;
}

CVertexFormat* VertexFormat_Find(int32_t id) {
    if (g_formats.cached && g_formats.cached->id == id) return g_formats.cached;
    g_formats.cached = g_formats.table ? static_cast<CVertexFormat*>(g_formats.table->Find(id)) : nullptr;
    return g_formats.cached;
}

void VertexFormat_Delete(int32_t id) {
    // A batch in this format is drawn before the format goes.
    VertexBuilder_Flush();
    CVertexFormat* format = g_formats.table ? static_cast<CVertexFormat*>(g_formats.table->Find(id)) : nullptr;
    if (!format) return;
    if (g_formats.cached == format) g_formats.cached = nullptr;
    VertexBuilder_ForgetFormat(id);
    g_formats.table->Delete(id);
    delete format;
}

void VertexFormat_FreeAll() {
    VertexBuilder_Flush();
    VertexBuilder_ForgetFormat(-1);
    if (g_formats.table) g_formats.table->Clear(CHash::CLEAR_DELETE);
    // The serial restarts, so an old id can return; a pointer left here would lead to a freed
    // format.
    g_formats.cached = nullptr;
    g_formats.nextSerial = 0;
}

void VertexFormat_BuildElements(CVertexFormat* format) {
    static const int32_t deviceFormats[] = {0, 41, 16, 6, 2, 28, 30};
    int32_t counters[VERTEX_USAGE_COUNT] = {};
    format->inputs.clear();
    for (const VertexElement& e : format->elements) {
        const bool known = e.usage >= 0 && e.usage < VERTEX_USAGE_COUNT;
        // Two texture coordinate elements get indices 0 and 1; a usage outside the table gets 0.
        const int32_t index = known ? counters[e.usage]++ : 0;
        const int32_t device = e.type >= 1 && e.type <= 6 ? deviceFormats[e.type] : 0;
        format->inputs.push_back({e.usage, index, device, 0, e.offset});
    }
}

void VertexFormat_FreeElements(CVertexFormat* format) { format->inputs.clear(); }
