// sprite_table.h - the sprite table: every sprite of the run by index, with its name and a name
// map for look-ups. Slots are never removed: a deleted sprite leaves an empty slot, and a failed
// add gives its index back so the next add reuses it.
#pragma once

#include <cstddef>
#include <cstdint>

class CSprite;
class DataImage;
struct DataChunk;

// The published MurmurHash3 x86 32-bit hash of a byte range (the name map's text hash).
uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed);

void Sprite_Init();
// Builds the table from the SPRT chunk. A damaged record ends the load with the damage message
// and answers false.
bool Sprite_Load(const DataImage& image, const DataChunk& chunk, bool version2);
// The chunk walk's reader (installed by Sprite_InstallModule).
bool SPRT_Load(DataImage& image, const DataChunk& chunk);
void Sprite_InitTextures();
void Sprite_Free();

CSprite* Sprite_Get(int32_t index);
// A sprite of the skeleton kind was made: from now on the instances' moves ask their sprites
// whether they have a pose to make (ISpriteLibrary::mayHoldSkeletons).
void Sprite_NoteSkeletonKind();
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const char* name);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Count();
// Whether `pointer` is a page entry a sprite of the table handed out (sprite_get_texture).
bool Sprite_HoldsPageEntry(const void* pointer);
int32_t Sprite_CountDefined();

// An empty sprite named "__newsprite%d".
int32_t Sprite_Create();
// From an image file (PNG, JPEG, GIF) cut into `count` frames side by side; "http://" and
// "https://" names are fetched and complete through the "Image Loaded" event. -1 on failure.
int32_t Sprite_Add(const char* name, int32_t count, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);
// As Sprite_Add from a file, with the background removed and the image's own alpha kept.
int32_t Sprite_AddAlpha(const char* name, int32_t count, bool precise, bool preload, int32_t xorigin, int32_t yorigin);
// Loads a file (or starts a fetch, answering false at once) into an existing slot.
bool Sprite_Replace(int32_t index, const char* name, int32_t count, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t count, bool precise, bool preload, int32_t xorigin,
                         int32_t yorigin);
// Copies sprite `source` into slot `destination` (a new sprite when the slot is empty).
bool Sprite_Assign(int32_t destination, int32_t source);
// A copy in a new slot; a data-file sprite's frames are read back from their pages. -1 when the
// sprite does not exist.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Delete(int32_t index);

// Starts an asynchronous fetch for sprite `index`; answers whether one was started. The HTTP
// client installs it; without one URL adds fail cleanly.
using SpriteUrlFetchFn = bool (*)(const char* url, int32_t index, int32_t count, int32_t xorigin, int32_t yorigin,
                                  uint32_t flags);
void Sprite_SetUrlFetcher(SpriteUrlFetchFn fetch);
// The transfer's completion (main thread), with the request's count, origin and flags (1 precise,
// 2 remove background, 4 smooth, 8 preload): a 200 answer with data fills the sprite when its slot
// still stands; data no decoder takes prints "Failed to decode data in Sprite_Add <url>". The
// instances showing the sprite get their boxes recomputed. Answers whether the image was taken;
// the caller raises the "Image Loaded" event either way.
bool Sprite_FinishUrlLoad(int32_t index, int32_t count, int32_t xorigin, int32_t yorigin, uint32_t flags,
                          const uint8_t* data, size_t size, int32_t httpStatus, const char* url);

// Installs the SPRT reader with the chunk walk and the table as the instances' sprite library.
void Sprite_InstallModule();

// Every instance of the current room (active or deactivated) showing the sprite gets its
// bounding box recomputed and its collisions tested again.
void Sprite_InvalidateInstanceBoxes(int32_t index);
// The world's part of it, installed at start-up; without it nothing is redone.
void Sprite_SetInstanceBoxesHook(void (*hook)(int32_t index));
