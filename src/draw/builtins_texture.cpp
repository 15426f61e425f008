// builtins_texture.cpp - the texture and texture-group built-ins.
#include "draw/builtins_texture.h"

#include <string>
#include <tuple>
#include <vector>

#include "datafile/texture_page_chunks.h"
#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "gfx/device/device_links.h"
#include "draw/image/png_codec.h"
#include "draw/text/font_table.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Answers texture queries, forwards sampling settings to the graphics state, and works on textures
// singly or by group. Texture arguments arrive as ids, as page entry pointers or, for flush,
// prefetch and readiness, as group names that TexturesOf expands into a list of ids. Group member
// queries share one helper that is told which list to return. g_debugLevel is the only state kept
// here: texture_debug_messages sets it, and the event function installed in g_GfxLinks reads it to
// decide what to log. Draw_InitTextureBuiltins has to run for that link to exist.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// 0 logs nothing. Other values log textures that belong to a group, and from 2 upwards textures
// without a group are logged as well.
int32_t g_debugLevel = 0;

// The handle is read at pointer width and then narrowed to the 32-bit id that the texture table
// uses.
BUILTIN(F_TextureExists) { (void)argc; Value_SetReal(result, GR_Texture_Exists(static_cast<int32_t>(JXGPtr(args, 0))) ? 1 : 0); }
BUILTIN(F_TextureGetWidth) { (void)argc; Value_SetReal(result, GR_Texture_GetUVWidth(static_cast<int32_t>(JXGPtr(args, 0)))); }
BUILTIN(F_TextureGetHeight) { (void)argc; Value_SetReal(result, GR_Texture_GetUVHeight(static_cast<int32_t>(JXGPtr(args, 0)))); }

// A page entry's place on its page as texture coordinates, its trimmed offset and its stored
// scale. Only pointers that a frame owner handed out are read as entries: anything else (a
// texture id, -1, a stray number) answers the whole texture.
BUILTIN(F_TextureGetUvs) {
    (void)argc;
    // Stays null unless the argument is a pointer that the page entry lookup recognises, and null
    // leads to the whole-texture answer.
    const CTPageEntry* entry = nullptr;
    if (args[0].Kind() == KIND_PTR) entry = TPageEntry_FromPointer(args[0].ptr);
    CTexture* page = entry ? GR_Texture_GetTexture(entry->texture) : nullptr;
    // Also guards the divisions below: a page without a positive size would give meaningless
    // coordinates, so it gets the defaults of full range, no offset and scale 1.
    if (!entry || !page || page->width <= 0 || page->height <= 0) {
        Array_ReturnReals(result, {0, 0, 1, 1, 0, 0, 1, 1});
        return;
    }
    const double rw = 1.0 / page->width, rh = 1.0 / page->height;
    // On a 1024 by 512 page, an entry at (256, 128) with a target of 128 by 64 gives 0.25, 0.25,
    // 0.375, 0.375. The offset follows in pixels. A source width of 96 in a frame of 128 gives a
    // scale of 0.75, and a frame size of 0 gives 1 instead of a division by zero.
    Array_ReturnReals(result, {entry->sourceX * rw, entry->sourceY * rh, (entry->sourceX + entry->targetWidth) * rw,
                               (entry->sourceY + entry->targetHeight) * rh, static_cast<double>(entry->targetX),
                               static_cast<double>(entry->targetY),
                               entry->frameWidth ? static_cast<double>(entry->sourceWidth) / entry->frameWidth : 1.0,
                               entry->frameHeight ? static_cast<double>(entry->sourceHeight) / entry->frameHeight : 1.0});
}

BUILTIN(F_TextureGlobalScale) {
    (void)argc;
    (void)result;
    int32_t n = JXGI32(args, 0);
    PNG_SetGlobalTextureScale(n);
    // n & (n - 1) clears the lowest set bit, so only a power of two leaves 0: 8 & 7 is 0, while 6
    // & 5 is 4. Testing n <= 0 first rejects 0 and keeps n - 1 from overflowing on the smallest
    // integer.
    if (n <= 0 || (n & (n - 1)) != 0) {
        Error_Runtime("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    }
}
BUILTIN(F_TexturePreload) { (void)argc; (void)result; GR_Texture_Preload(static_cast<int32_t>(JXGPtr(args, 0))); }
BUILTIN(F_TextureSetPriority) {
    (void)argc;
    (void)result;
    const intptr_t arg0 = JXGPtr(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    GR_Texture_SetPriority(static_cast<int32_t>(arg0), arg1);
}
// Blending stays as the blend mode has it: only the batch is flushed.
BUILTIN(F_TextureSetBlending) { (void)argc; (void)result; (void)args; VertexBuilder_Flush(); }
BUILTIN(F_TextureSetInterpolation) { (void)argc; (void)result; GR_SetTextureInterpolation(JXGB(args, 0)); }
BUILTIN(F_TextureSetInterpolationExt) {
    (void)argc;
    (void)result;
    // The braced tuple makes the integer be read before the flag.
    std::apply(GR_SetTextureInterpolationExt, std::tuple{JXGI32(args, 0), JXGB(args, 1)});
}
BUILTIN(F_TextureSetRepeat) { (void)argc; (void)result; GR_SetTextureRepeat(JXGB(args, 0)); }
BUILTIN(F_TextureSetRepeatExt) {
    (void)argc;
    (void)result;
    std::apply(GR_SetTextureRepeatExt, std::tuple{JXGI32(args, 0), JXGB(args, 1)});
}

// ---- groups ----

BUILTIN(F_TextureDebugMessages) {
    (void)argc;
    g_debugLevel = JXGI32(args, 0);
    Value_SetReal(result, -1);
}

// The textures a group-or-id argument names: a string is a group's name, anything else an id.
// False, after the console line, for an unknown group.
bool TexturesOf(const char* caller, RValue* arg, std::vector<int32_t>* ids) {
    // For a group the ids are copied out, so callers loop over their own list and not over the
    // group's. When the name is unknown the list is left as the caller passed it.
    if (arg->Kind() == KIND_STRING) {
        const char* name = JXGS(arg, 0);
        const TextureGroup* group = TextureGroup_Find(name);
        if (!group) {
            MainConsole->Output("%s(): Texture group %s not found\n", caller, name);
            return false;
        }
        *ids = group->textures;
        return true;
    }
    // The id is not checked here. Callers look the texture up themselves and deal with a missing
    // one.
    ids->assign(1, JXGI32(arg, 0));
    return true;
}

BUILTIN(F_TextureFlush) {
    (void)argc;
    std::vector<int32_t> ids;
    if (TexturesOf("texture_flush", &args[0], &ids)) {
        for (int32_t id : ids) {
            // Ids without a texture are skipped, and result is -1 whether or not anything was
            // flushed.
            if (CTexture* texture = GR_Texture_GetTexture(id)) GR_D3D_FlushTexture(texture);
        }
    }
    Value_SetReal(result, -1);
}
BUILTIN(F_TexturePrefetch) {
    (void)argc;
    std::vector<int32_t> ids;
    if (TexturesOf("texture_prefetch", &args[0], &ids)) {
        for (int32_t id : ids) {
            if (CTexture* texture = GR_Texture_GetTexture(id)) GR_D3D_PrefetchTexture(texture);
        }
    }
    Value_SetReal(result, -1);
}
BUILTIN(F_TextureIsReady) {
    (void)argc;
    std::vector<int32_t> ids;
    // Starts from whether the argument could be resolved, so an unknown group is not ready, while
    // a known group with no textures is.
    bool ready = TexturesOf("texture_is_ready", &args[0], &ids);
    for (int32_t id : ids) {
        CTexture* texture = GR_Texture_GetTexture(id);
        // One texture that is missing or has no device object makes the whole answer false.
        if (!texture || !texture->device) ready = false;
    }
    Value_SetReal(result, ready ? 1 : 0);
}

// The pointer to member picks which id list of the group is returned, so the four built-ins below
// differ only in that and in the name used for errors.
void GroupMembers(const char* caller, RValue* result, int argc, RValue* args,
                  const std::vector<int32_t> TextureGroup::*members) {
    if (argc != 1) {
        Error_Show((std::string(caller) + "() - needs the name of the texture group").c_str(), false);
        Value_SetReal(result, -1);
        return;
    }
    std::vector<double> values;
    // An unknown group gives an empty array without a message. Only a wrong argument count reports
    // an error and returns -1.
    if (const TextureGroup* group = TextureGroup_Find(JXGS(args, 0))) {
        for (int32_t id : group->*members) values.push_back(id);
    }
    Array_ReturnReals(result, values);
}
BUILTIN(F_TextureGroupGetTextures) { GroupMembers("texturegroup_get_textures", result, argc, args, &TextureGroup::textures); }
BUILTIN(F_TextureGroupGetSprites) { GroupMembers("texturegroup_get_sprites", result, argc, args, &TextureGroup::sprites); }
BUILTIN(F_TextureGroupGetFonts) { GroupMembers("texturegroup_get_fonts", result, argc, args, &TextureGroup::fonts); }
BUILTIN(F_TextureGroupGetTilesets) { GroupMembers("texturegroup_get_tilesets", result, argc, args, &TextureGroup::tilesets); }

constexpr BuiltinEntry kTextureBuiltins[] = {
    {"texture_exists", F_TextureExists, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_get_uvs", F_TextureGetUvs, 1},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
};

constexpr BuiltinEntry kTextureGroupBuiltins[] = {
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
};

}  // namespace

void Draw_TextureResourcesEvent(const CTexture* texture, bool made) {
    // The level is tested before the texture is touched. With logging on, texture must not be
    // null. Negative ids are not logged.
    if (g_debugLevel == 0 || texture->textureId < 0) return;
    const char* what = made ? "Texture unpacked" : "Texture flushed";
    if (const TextureGroup* group = TextureGroup_FindForTexture(texture->textureId)) {
        // A group without a name is printed with an empty one, because passing null for %s is
        // undefined.
        DebugConsole->Output("%s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                             group->name ? group->name : "", texture->textureId, texture->width, texture->height);
    } else if (g_debugLevel >= 2) {
        DebugConsole->Output("%s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, texture->textureId,
                             texture->width, texture->height);
    }
}

// Sets logging back to off and connects the event function. The level can then be raised through
// texture_debug_messages.
void Draw_InitTextureBuiltins() {
    g_debugLevel = 0;
    g_GfxLinks.textureResources = Draw_TextureResourcesEvent;
}

// Texture and group built-ins are added by separate functions, so both have to be called for the
// full set of names.
void Draw_RegisterTextureBuiltins() { Builtins_AddTable<kTextureBuiltins>(); }
void Draw_RegisterTextureGroupBuiltins() { Builtins_AddTable<kTextureGroupBuiltins>(); }

#undef BUILTIN
