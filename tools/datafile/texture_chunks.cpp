// texture_chunks.cpp - TGIN and EMBI payloads and page images.
#include "datafile/texture_chunks.h"

#include "draw/image/png_codec.h"
#include "draw/image/raw_image.h"

namespace datafile {

// Turns texels into page images and writes the TGIN and EMBI chunks. The image makers return plain
// bytes and use no Writer, while WriteTgin and WriteEmbi each open and close a whole chunk, so no
// other chunk may be open when they are called. Group records and their id lists are reached
// through labels that are bound as the data is laid down.
std::vector<uint8_t> MakeRawImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    return RawImage_Make(width, height, texels);
}

std::vector<uint8_t> MakePngImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> bytes;
    for (uint32_t t : texels) PutU32(bytes, t);  // 0xAABBGGRR little-endian: bytes R, G, B, A
    std::vector<uint8_t> png;
    PNG_Encode(bytes.data(), width, height, 6, &png);
    return png;
}

void WriteTgin(Writer& w, const std::vector<TextureGroupInfo>& groups, uint32_t version) {
    w.BeginChunk("TGIN");
    w.U32(version);
    w.U32(static_cast<uint32_t>(groups.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < groups.size(); ++i) {
        records.push_back(w.NewLabel());
        w.Offset(Ref{records.back(), 0});
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupInfo& g = groups[i];
        // This order is the order of the offsets and of the lists in the record; the test for k ==
        // 2 below depends on skeletons being third.
        const std::vector<const std::vector<int32_t>*> lists = {&g.pages, &g.sprites, &g.skeletons, &g.fonts,
                                                                &g.tilesets};
        std::vector<Label> listLabels;
        w.Bind(records[i]);
        w.String(g.name);
        for (size_t k = 0; k < lists.size(); ++k) {
            listLabels.push_back(w.NewLabel());
            // Only the offset becomes 0. The label is still made and the list still written, which
            // keeps `listLabels` in step with `lists`.
            const bool none = k == 2 && g.noSkeletonList;
            w.Offset(none ? Ref{} : Ref{listLabels.back(), 0});
        }
        for (size_t k = 0; k < lists.size(); ++k) {
            w.Bind(listLabels[k]);
            // An empty list still takes one word, its count of 0.
            w.U32(static_cast<uint32_t>(lists[k]->size()));
            for (int32_t id : *lists[k]) w.I32(id);
        }
    }
    w.EndChunk();
}

void WriteEmbi(Writer& w, const std::vector<EmbeddedImageInfo>& images, uint32_t version) {
    w.BeginChunk("EMBI");
    w.U32(version);
    w.U32(static_cast<uint32_t>(images.size()));
    for (const EmbeddedImageInfo& e : images) {
        w.String(e.name);
        w.Offset(Ref{e.item, 0});
    }
    w.EndChunk();
}

}  // namespace datafile
