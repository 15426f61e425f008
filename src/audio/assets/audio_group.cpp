// audio_group.cpp - audio group records, their file loads on threads and the per-tick step.
#include "audio/assets/audio_group.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "audio/assets/sound_asset.h"
#include "audio/assets/sound_chunks.h"
#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/mutex.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/thread.h"

namespace {

// Keeps the audio groups, loads their files and unloads them without blocking the game on sound
// preparation. AudioGroup_Create makes the records and AudioGroup_ListSounds assigns the sounds; a
// load then reads the file at once and leaves preparing its sounds to a thread. AudioGroup_Tick
// completes both directions, marking a group loaded when its thread has ended and unloaded when
// its voices and buffers are gone, so it must be called regularly. Group 0 is treated as always
// loaded and takes no part in this.
struct CAudioGroup {
    int32_t state = AUDIOGROUP_UNLOADED;  // written by the main thread only
    int32_t id = 0;
    // Divisor of the percentage; a group with none cannot be loaded.
    int32_t soundCount = 0;
    int32_t soundsListed = 0;
    int32_t soundsPrepared = 0;  // guarded by progressLock
    int32_t percent = 0;         // guarded by progressLock
    // Owned by the group while loaded. The sounds point into it, so it must outlive their use of
    // it.
    uint8_t* fileData = nullptr;
    std::string name;
    std::unique_ptr<CThread> loadThread;
    CMutex progressLock;
    std::vector<CAudioSound*> sounds;
};

std::vector<std::unique_ptr<CAudioGroup>> g_groups;
// Filled when the game selects the audio manager, the only owner of audio groups.
Seam<AudioGroupVoiceHooks> g_voiceHooks{"AudioGroup_SetVoiceHooks", SeamNeed::kOptional};
Seam<void (*)(int32_t)> g_postLoaded{"AudioGroup_SetLoadedEventHook"};
const std::vector<CAudioSound*> kNoSounds;

const char* StateText(int32_t state) {
    switch (state) {
        case AUDIOGROUP_LOADING: return "Loading...";
        case AUDIOGROUP_LOADED: return "Loaded";
        case AUDIOGROUP_UNLOADING: return "Unloading...";
        default: return "Unloaded";
    }
}

void SetState(CAudioGroup& group, int32_t state) {
    group.state = state;
    MainConsole->Output("Audio group %d -> %s\n", group.id, StateText(state));
}

// A group's id is its index in g_groups. Returns null for an id out of range, which the callers
// handle.
CAudioGroup* Find(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_groups.size()) return nullptr;
    return g_groups[static_cast<size_t>(id)].get();
}

// Without a hook nothing counts as playing, so an unload is not held up.
bool GroupPlaying(int32_t id) { return g_voiceHooks.groupPlaying && g_voiceHooks.groupPlaying(id); }

void FreeFileData(CAudioGroup& group) {
    MemoryManager::Free(group.fileData);
    // Cleared so that a later AudioGroup_Free does not free the same block again.
    group.fileData = nullptr;
}

// Runs on the load thread, or on the caller's if that could not start. The lock is taken only
// after each Prepare, so a progress query never waits for a sound to be prepared. With three
// sounds the percentage goes 33, 66, 100.
void PrepareGroupSounds(CAudioGroup& group) {
    for (CAudioSound* sound : group.sounds) {
        sound->Prepare(group.id);
        std::lock_guard<CMutex> guard(group.progressLock);
        ++group.soundsPrepared;
        group.percent = group.soundCount > 0 ? group.soundsPrepared * 100 / group.soundCount : 0;
    }
}

uint32_t LoadThread(CThread* thread) {
    PrepareGroupSounds(*static_cast<CAudioGroup*>(thread->Argument()));
    return 0;
}

// The group's engine buffers point into its file: the file is freed only once the engine has let
// go of every one of them (a source still holding one keeps the group unloading), and the sounds
// keep no pointer into it.
bool DropGroupData(CAudioGroup& group) {
    bool released = true;
    // ReleaseBuffer stands first so that it is called for every sound even after one has failed;
    // the other way round, the first failure would skip the rest.
    for (CAudioSound* sound : group.sounds) released = sound->ReleaseBuffer() && released;
    // Nothing has been cleared yet, and AudioGroup_Tick tries again on its next call.
    if (!released) return false;
    for (CAudioSound* sound : group.sounds) {
        sound->data = nullptr;
        sound->dataLength = 0;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
    FreeFileData(group);
    return true;
}

}  // namespace

void AudioGroup_SetVoiceHooks(const AudioGroupVoiceHooks& hooks) { g_voiceHooks = hooks; }
void AudioGroup_SetLoadedEventHook(void (*post)(int32_t group)) { g_postLoaded = post; }

void AudioGroup_Create(const std::vector<std::string>& names) {
    // Joins running loads and drops the old groups first, so ids start again from 0.
    AudioGroup_Free();
    for (size_t i = 0; i < names.size(); ++i) {
        auto group = std::make_unique<CAudioGroup>();
        group->id = static_cast<int32_t>(i);
        group->name = names[i];
        g_groups.push_back(std::move(group));
    }
}

int32_t AudioGroup_Count() { return static_cast<int32_t>(g_groups.size()); }

// Rebuilds the lists from the sound assets, so it can be repeated without duplicates. It must
// follow AudioGroup_Create, and must not run during a load, because the load thread walks the same
// list. Sounds whose group does not exist are left out.
void AudioGroup_ListSounds() {
    for (auto& group : g_groups) {
        group->sounds.clear();
        group->soundCount = 0;
    }
    const int32_t count = Audio_SoundAssetCount();
    for (int32_t i = 0; i < count; ++i) {
        CAudioSound* sound = Audio_SoundAsset(i);
        if (sound == nullptr) continue;
        if (CAudioGroup* group = Find(sound->group)) group->sounds.push_back(sound);
    }
    for (auto& group : g_groups) {
        group->soundCount = static_cast<int32_t>(group->sounds.size());
        group->soundsListed = group->soundCount;
    }
}

// Starts loading an unloaded group and returns true once its file has been read and accepted; the
// group is loaded only after a later AudioGroup_Tick. Group 3 reads audiogroup3.dat. On failure
// the state stays unloaded, so the call can be repeated.
bool AudioGroup_LoadFile(int32_t id) {
    CAudioGroup* group = Find(id);
    if (id == 0 || group == nullptr || group->soundCount == 0 || group->state != AUDIOGROUP_UNLOADED) return false;
    char name[64];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    int64_t size = 0;
    uint8_t* file = LoadSave_LoadBundleFile(name, &size);
    if (file == nullptr) {
        MainConsole->Output("Failed to load %s\n", name);
        return false;
    }
    if (!AudioGroup_ReadFile(file, static_cast<size_t>(size), id)) {
        MainConsole->Output("Format error loading %s\n", name);
        MemoryManager::Free(file);
        return false;
    }
    // From here the group owns the file; on a format error above it is freed at once.
    group->fileData = file;
    SetState(*group, AUDIOGROUP_LOADING);
    {
        std::lock_guard<CMutex> guard(group->progressLock);
        // Reset before the thread starts, or the reset could wipe out progress already counted.
        group->soundsPrepared = 0;
        group->percent = 0;
    }
    if (!group->loadThread) group->loadThread = std::make_unique<CThread>();
    if (!group->loadThread->Start(LoadThread, group, "Audio group load thread", THREAD_PRIORITY_NORMAL)) {
        // No thread: the sounds are prepared here so that the load still completes.
        PrepareGroupSounds(*group);
    }
    return true;
}

// Only a loaded group can be unloaded, so a request during loading is refused. The data remains
// until AudioGroup_Tick finds it unused.
bool AudioGroup_Unload(int32_t id) {
    CAudioGroup* group = Find(id);
    if (id == 0 || group == nullptr || group->state != AUDIOGROUP_LOADED) return false;
    SetState(*group, AUDIOGROUP_UNLOADING);
    AudioGroup_StopAll(id);
    return true;
}

void AudioGroup_Tick() {
    for (size_t i = 1; i < g_groups.size(); ++i) {
        CAudioGroup& group = *g_groups[i];
        if (group.state == AUDIOGROUP_UNLOADING) {
            // The order matters: buffers are not released while a voice of the group still plays.
            // Either obstacle leaves the group unloading until the next tick.
            if (GroupPlaying(group.id) || !DropGroupData(group)) continue;
            SetState(group, AUDIOGROUP_UNLOADED);
        } else if (group.state == AUDIOGROUP_LOADING && group.loadThread && !group.loadThread->IsRunning()) {
            group.loadThread->Join();
            // Set before the event is posted, so a handler that asks sees the group as loaded.
            SetState(group, AUDIOGROUP_LOADED);
            if (g_postLoaded) g_postLoaded(group.id);
        }
    }
}

bool AudioGroup_IsLoaded(int32_t id) {
    if (id == 0) return true;
    const CAudioGroup* group = Find(id);
    return group != nullptr && group->state == AUDIOGROUP_LOADED;
}

int32_t AudioGroup_LoadProgress(int32_t id) {
    if (id == 0) return 100;
    CAudioGroup* group = Find(id);
    if (group == nullptr) return 0;
    if (group->state == AUDIOGROUP_LOADED) return 100;
    if (group->state != AUDIOGROUP_LOADING || !group->loadThread) return 0;
    std::lock_guard<CMutex> guard(group->progressLock);
    // Can already be 100 while the state is still loading, until the next tick joins the thread.
    return group->percent;
}

const char* AudioGroup_Name(int32_t id) {
    const CAudioGroup* group = Find(id);
    return group ? group->name.c_str() : "<undefined>";
}

// An unknown id counts as unloaded. Group 0 also reports unloaded here, although
// AudioGroup_IsLoaded returns true for it, since its state is never changed.
AudioGroupState AudioGroup_State(int32_t id) {
    const CAudioGroup* group = Find(id);
    return group ? static_cast<AudioGroupState>(group->state) : AUDIOGROUP_UNLOADED;
}

// The reference is valid until the groups are freed or created anew; an unknown id gets a shared
// empty list.
const std::vector<CAudioSound*>& AudioGroup_Sounds(int32_t id) {
    const CAudioGroup* group = Find(id);
    return group ? group->sounds : kNoSounds;
}

void AudioGroup_StopAll(int32_t id) {
    if (Find(id) && g_voiceHooks.stopGroup) g_voiceHooks.stopGroup(id);
}

void AudioGroup_Free() {
    for (auto& group : g_groups) {
        // The thread works on the group's sounds and file, so it must end before either goes away.
        if (group->loadThread) group->loadThread->Join();
        group->loadThread.reset();
        FreeFileData(*group);
    }
    g_groups.clear();
}
