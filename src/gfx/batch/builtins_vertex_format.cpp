// builtins_vertex_format.cpp - the vertex_format_* built-ins: one format is built at a time, its
// elements added in order, and vertex_format_end registers it and answers its id.
#include "gfx/batch/builtins_vertex_format.h"

#include <cstdio>
#include <memory>

#include "data/builtins/builtin_table.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Builds one vertex format at a time for scripts and hands it over under an id.
// vertex_format_begin creates the format in g_build, the adders append elements to it, and
// vertex_format_end registers it and empties g_build, so that order of calls is required. All of
// these built-ins share that single build, so a second begin before the end is refused. The table
// near the end of the file binds script names to the handlers.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// nextBit is the flag handed to AddElement with each element: 1, 2, 4 and so on. It is 0 while
// nothing is being built, and becomes 0 again once the top bit has been shifted out.
struct FormatBuild {
    std::unique_ptr<CVertexFormat> format;
    uint32_t nextBit = 0;
};

FormatBuild g_build;

// The named adders: a format must be being built and fewer than 32 elements added.
void AddNamed(const char* adder, int32_t type, int32_t usage) {
    char text[128];
    // This test must come first: with no build running nextBit is also 0, and the next test would
    // then report too many elements instead.
    if (!g_build.format) {
        std::snprintf(text, sizeof text, "%s(): haven't started a new format.", adder);
        Error_Report(text, false);
        return;
    }
    if (g_build.nextBit == 0) {
        std::snprintf(text, sizeof text, "%s(): Too many elements", adder);
        Error_Report(text, false);
        return;
    }
    g_build.format->AddElement(type, usage, g_build.nextBit);
    // The shift is on an unsigned value, so the 32nd element takes 0x80000000 and the shift after
    // it gives 0, which the test above turns into the limit.
    g_build.nextBit <<= 1;
}

BUILTIN(F_VertexFormatBegin) {
    (void)args;
    // The -1 is set before the checks and stays on success too, since an id exists only after
    // vertex_format_end.
    Value_SetReal(result, -1);
    if (argc != 0) {
        Error_Report("vertex_format_begin(): Illegal argument count", false);
        return;
    }
    if (g_build.format) {
        Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
        return;
    }
    g_build.format = std::make_unique<CVertexFormat>();
    g_build.nextBit = 1;
}

BUILTIN(F_AddPosition) { (void)result; (void)argc; (void)args; AddNamed("vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION); }
BUILTIN(F_AddPosition3d) { (void)result; (void)argc; (void)args; AddNamed("vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION); }
BUILTIN(F_AddColour) { (void)result; (void)argc; (void)args; AddNamed("vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR); }
BUILTIN(F_AddNormal) { (void)result; (void)argc; (void)args; AddNamed("vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL); }
BUILTIN(F_AddTexcoord) { (void)result; (void)argc; (void)args; AddNamed("vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD); }

BUILTIN(F_AddCustom) {
    (void)result;
    (void)argc;
    const int32_t type = JXGI32(args, 0);
    int32_t usage = JXGI32(args, 1);
    // Both ranges are checked on the script's own numbers, before the usage is remapped below.
    if (type < 1 || type > 6) {
        Error_Report("vertex_format_add_custom(): illegal types", false);
        return;
    }
    if (usage < 1 || usage > 14) {
        Error_Report("vertex_format_add_custom(): illegal usage", false);
        return;
    }
    // Blend weights and indices are stored as texture coordinates, so the format never sees those
    // two usages from here.
    if (usage == VERTEX_USAGE_BLENDWEIGHT || usage == VERTEX_USAGE_BLENDINDICES) usage = VERTEX_USAGE_TEXCOORD;
    if (!g_build.format) return;
    g_build.format->AddElement(type, usage, g_build.nextBit);
    g_build.nextBit <<= 1;
}

BUILTIN(F_VertexFormatEnd) {
    (void)argc;
    (void)args;
    if (!g_build.format) {
        Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
        return;
    }
    // release() gives up ownership and leaves the pointer null, which is what lets the next
    // vertex_format_begin pass its check.
    const int32_t id = VertexFormat_Register(g_build.format.release());
    g_build.nextBit = 0;
    Value_SetReal(result, id);
}

BUILTIN(F_VertexFormatDelete) {
    (void)result;
    (void)argc;
    VertexFormat_Delete(static_cast<int32_t>(JXGU32(args, 0)));
}

// The two spellings of colour and of texcoord share one handler each, so an error names the first
// spelling whichever one the script called. The last number matches how many arguments the handler
// reads.
constexpr BuiltinEntry kVertexFormatBuiltins[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_AddPosition, 0},
    {"vertex_format_add_position_3d", F_AddPosition3d, 0},
    {"vertex_format_add_colour", F_AddColour, 0},
    {"vertex_format_add_color", F_AddColour, 0},
    {"vertex_format_add_normal", F_AddNormal, 0},
    {"vertex_format_add_textcoord", F_AddTexcoord, 0},
    {"vertex_format_add_texcoord", F_AddTexcoord, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};

}  // namespace

void Function_VertexFormat_Register() { Builtins_AddTable<kVertexFormatBuiltins>(); }

// Assigning a fresh FormatBuild destroys an unfinished format through its unique_ptr and sets
// nextBit back to 0.
void VertexFormat_ResetBuild() { g_build = FormatBuild{}; }

#undef BUILTIN
