// skeleton_sprite.h - CSkeletonSprite, the skeleton data a skeleton sprite owns: the atlas with its
// page textures, the parsed skeleton data and the clipper drawing uses; loaded from the data
// file's skeleton record or from ".json" and ".atlas" files; drawing and the slot and name lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "draw/skeleton/kit/atlas.h"
#include "draw/skeleton/kit/bounds.h"
#include "draw/skeleton/kit/clipper.h"
#include "draw/skeleton/kit/json_reader.h"

class CInstance;
class CSprite;
class CSkeletonInstance;

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // The body of a version-2 record: scrambled JSON, scrambled atlas, then `textureCount` page
    // images ({width, height, length, bytes}); `body` runs to the end of what may be read.
    bool LoadFromData(const uint8_t* body, size_t size, uint32_t jsonLength, uint32_t atlasLength,
                      uint32_t textureCount);
    // Versions 0 and 1: one page image after the texts.
    bool LoadFromDataOld(const uint8_t* body, size_t size, uint32_t jsonLength, uint32_t atlasLength,
                         uint32_t textureLength, uint32_t textureWidth, uint32_t textureHeight);
    // "<name>.atlas" and "<name>.json" beside `path` (its extension dropped), from the save area
    // or the game's folder. True when skeleton data was read.
    bool LoadFromFile(const char* path);

    bool IsLoaded() const { return m_atlas && m_data; }
    const std::string& LastError() const { return m_error; }
    const skel::SkeletonData* Data() const { return m_data.get(); }
    skel::SkeletonClipping* Clipper() const;
    int32_t GetPageTexture(int32_t page) const;
    int32_t GetPageCount() const;

    // ---- lists (each appends to a ds list) ----
    void ListAnimations(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    void ListSlotData(int32_t list) const;

    // ---- drawing (frame: an engine frame; angle in degrees; colour 0xBBGGRR) ----
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
              const CSprite* sprite) const;
    void DrawPose(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha, CInstance* inst, const CSprite* sprite) const;
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) const;
    void DrawInstanceCopy(const CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                          float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                          const CSprite* sprite) const;
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                       const CSprite* sprite) const;
    // The names of the slots under (px, py), topmost first, into a ds list.
    void FindSlots(CInstance* inst, const char* animation, const char* skin, float frame, float x, float y,
                   float xscale, float yscale, float angle, float px, float py, int32_t list,
                   const CSprite* sprite) const;

    // Whether a sprite is being destroyed (page textures are freed only then).
    static bool Disposing();

    // Poses borrow the data (kit skeletons point into it). The sprite that lets its skeleton go
    // (deleted, replaced, reloaded) releases it: deleted at once, or by the last pose still
    // borrowing it, so that no pose is ever left pointing at freed data.
    static void Release(CSkeletonSprite* sprite);
    void AddPose() const { ++m_poses; }
    void DropPose() const;

private:
    bool Finish(std::string json, std::string atlas, const std::string& dir);

    std::unique_ptr<skel::Atlas> m_atlas;
    std::unique_ptr<skel::SkeletonJson> m_reader;
    std::unique_ptr<skel::SkeletonData> m_data;
    mutable std::unique_ptr<skel::SkeletonClipping> m_clipper;
    std::string m_error;
    mutable int32_t m_poses = 0;  // poses borrowing the data
    bool m_released = false;      // its sprite let it go; the last pose deletes it
};

// Draws a posed skeleton through the batcher (colour 0xBBGGRR tint, alpha).
void Skeleton_DrawSkeleton(const CSkeletonSprite* owner, const skel::Skeleton& skeleton, uint32_t colour, float alpha);
// The bounds' enclosing box and polygons as lines in the current draw colour.
void Skeleton_DrawOutline(const skel::SkeletonBounds& bounds);
