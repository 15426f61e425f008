// font_chunk_fuzz.cpp - the FONT chunk reader over any bytes: records of both forms, glyph lists and
// kerning pairs; every loaded font is measured (which walks its glyph look-up and fallback), and the
// table is emptied after each input.
#include <string>
#include <vector>

#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"
#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

std::string Fonts(int32_t formatVersion) {
    Writer w;
    std::vector<GlyphInfo> glyphs(3);
    const uint16_t codes[] = {65, 66, 9647};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].ch = codes[i];
        glyphs[i].shift = 5;
    }
    // The pair sits on the glyph for 66 and names 65, so the seeds carry one kerning entry beside
    // two glyphs that have none.
    glyphs[1].kerning = {{65, -1}};
    // Each bitmap is 3 by 4, hence the 12 words per glyph, all bits set.
    const PackedGlyphs packed = PackGlyphs(std::vector<std::vector<uint32_t>>(3, std::vector<uint32_t>(12, ~0u)), 3, 4,
                                           &glyphs, 0);
    const std::vector<Label> items = WriteTpag(w, {packed.item});
    FontInfo a;
    a.name = "fnt_a";
    a.page = items[0];
    a.glyphs = glyphs;
    a.ascenderOffset = 2;
    FontInfo absent;
    absent.absent = true;
    // The copy keeps the glyphs and ascender offset of the first font; only the name, the size
    // form and the page differ.
    FontInfo b = a;
    b.name = "fnt_b";
    b.sizeAsFloat = true;
    b.page = Label{};
    WriteFont(w, {a, absent, b}, formatVersion);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {Fonts(17), Fonts(15)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("FONT")) continue;
            // The version comes from the input's length, not its content: 200 bytes read as 17,
            // 201 as 15, so adding one byte switches the record form.
            if (!Font_Load(image, c, size % 2 == 0 ? 17 : 15)) break;
            for (int32_t i = 0; i < Font_Count(); ++i) {
                CFontZP* f = Font_Get(i);
                if (!f) continue;
                // Zero ends the text, as no length is passed. The seed fonts have no glyph for 32
                // or 70000, and 70000 does not fit in 16 bits.
                const uint32_t text[] = {65, 66, 32, 9647, 70000, 0};
                f->GetTextWidth(text);
                f->GetLineHeight();
                f->PageEntry();
            }
        }
    });
    // Outside the guard, so it also runs after an early return or a FuzzExit.
    Font_Init();
    return 0;
}
