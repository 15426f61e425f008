// json_reader.h - reading the JSON skeleton description (the 3.x and 4.x shapes, told apart by
// the "spine" version and the document's own shapes) into skeleton data, with attachments made
// from the regions of an atlas.
#pragma once

#include <memory>
#include <string>

#include "draw/skeleton/kit/atlas.h"
#include "draw/skeleton/kit/skeleton_data.h"

namespace skel {

// Makes attachments, finding the texture regions of regions and meshes in an atlas.
class AtlasAttachmentLoader {
public:
    explicit AtlasAttachmentLoader(const Atlas* atlas) : m_atlas(atlas) {}
    // Null with `error` set when a region or mesh names a region the atlas lacks.
    std::unique_ptr<Attachment> Create(AttachmentType type, const std::string& name, const std::string& path,
                                       std::string* error) const;

private:
    const Atlas* m_atlas;
};

class SkeletonJson {
public:
    explicit SkeletonJson(const Atlas* atlas) : m_loader(atlas) {}
    // Null on damage, with the reason in Error().
    std::unique_ptr<SkeletonData> Read(const char* json, size_t length);
    const std::string& Error() const { return m_error; }

private:
    AtlasAttachmentLoader m_loader;
    std::string m_error;
};

}  // namespace skel
