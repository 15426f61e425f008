// audio_streams.cpp - streams: sound records over an Ogg file outside the data file, found in
// the save area or the game's folder and played through the streaming layer while they play.
#include <algorithm>
#include <string>

#include "audio/buffers/audio_buffers.h"
#include "audio/manager/audio_manager.h"
#include "data/file/file_names.h"
#include "runtime/support/console.h"

namespace {

// The full path of `name` in the save area, else in the game's folder; empty when in neither.
std::string FindStreamFile(const char* name) {
    std::string path;
    if (LoadSave_SaveFileExists(name)) LoadSave_ResolveSaveName(&path, name);
    if (path.empty() && LoadSave_BundleFileExists(name)) LoadSave_ResolveReadName(&path, name);
    return path;
}

}  // namespace

int32_t Audio_CreateStream(const char* fileName) {
    if (!fileName) fileName = "";
    const std::string path = FindStreamFile(fileName);
    if (path.empty()) {
        MainConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    std::vector<CAudioSound*>& table = g_Audio.streams;
    const size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    if (slot == table.size()) table.push_back(nullptr);
    auto* stream = new CAudioSound();
    stream->engineBuffer = 0;
    stream->channels = 1;
    stream->length = 0.0f;
    // Read from its file while it plays. Not marked as compressed in memory: it has no bytes in
    // memory.
    stream->streamedFromFile = true;
    stream->fileName = path;
    stream->resolvedPath = path;
    table[slot] = stream;
    const int32_t streamId = AUDIO_STREAM_BASE + static_cast<int32_t>(slot);
    MainConsole->Output("create stream %d\n", streamId);
    return streamId;
}

int32_t Audio_DestroyStream(int32_t streamId) {
    if (streamId < AUDIO_STREAM_BASE || streamId >= AUDIO_VOICE_BASE) {
        MainConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", streamId);
        return -1;
    }
    const size_t slot = static_cast<size_t>(streamId - AUDIO_STREAM_BASE);
    if (slot >= g_Audio.streams.size() || !g_Audio.streams[slot]) return -1;
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == streamId) Audio_StopVoice(voice, true);
    g_Audio.streams[slot]->destroyed = true;
    return 1;
}
