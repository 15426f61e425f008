// font_files.h - fonts for the text tests, written by the data-file writer and read by the FONT
// reader straight from the file (no game load): glyph tables with one shift, height and width for
// every character, optionally on a page texture made by the test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"
#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "runtime/code/data_image.h"

namespace fonttest {

// Glyphs for `codes` (ascending), each w x h moving the pen by `shift`.
inline std::vector<datafile::GlyphInfo> Glyphs(const std::u32string& codes, int16_t shift, int16_t w, int16_t h) {
    std::vector<datafile::GlyphInfo> out;
    for (char32_t c : codes) {
        datafile::GlyphInfo g;
        g.ch = static_cast<uint16_t>(c);
        g.shift = shift;
        g.w = w;
        g.h = h;
        out.push_back(g);
    }
    return out;
}

// Printable ASCII (32 to 126).
inline std::u32string Ascii() {
    std::u32string s;
    for (char32_t c = 32; c < 127; ++c) s += c;
    return s;
}

// A loaded data file kept alive for the fonts read from it (their page entries point into it).
class FontFile {
public:
    // Writes `fonts` (with `pageItems` as the TPAG list, their labels given to fonts whose page is
    // Label{1000 + i}) and loads the FONT chunk into the table. False when the reader refused it.
    bool Load(std::vector<datafile::FontInfo> fonts, const std::vector<datafile::TexturePageItem>& pageItems = {},
              int32_t formatVersion = 17) {
        datafile::Writer w;
        const std::vector<datafile::Label> items = pageItems.empty() ? std::vector<datafile::Label>{}
                                                                     : datafile::WriteTpag(w, pageItems);
        for (datafile::FontInfo& f : fonts)
            if (f.page.id >= 1000) f.page = items[static_cast<size_t>(f.page.id - 1000)];
        datafile::WriteFont(w, fonts, formatVersion);
        image_ = std::make_unique<DataImage>(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image_->ParseFrame(&chunks, &error)) return false;
        for (const DataChunk& c : chunks)
            if (c.tag == DataTag("FONT")) return Font_Load(*image_, c, formatVersion);
        return false;
    }

private:
    std::unique_ptr<DataImage> image_;
};

// A font of one glyph table, loaded as font 0.
inline datafile::FontInfo Info(const std::string& name, std::vector<datafile::GlyphInfo> glyphs) {
    datafile::FontInfo f;
    f.name = name;
    f.glyphs = std::move(glyphs);
    return f;
}

}  // namespace fonttest
