// sdl_audio.cpp - the audio streams over SDL2's audio devices: a callback-driven output and
// callback-driven capture. Each stream holds one reference on SDL's audio subsystem.
#include "platform/sdl/sdl_library.h"

#include <cstring>

#include "platform/audio_stream.h"
#include "platform/dynamic_library.h"

struct PlatformAudioOut {
    SDL_AudioDeviceID id = 0;
    PlatformAudioOutCallback callback = nullptr;
    void* user = nullptr;
    int32_t frameBytes = 0;
};

struct PlatformAudioIn {
    SDL_AudioDeviceID id = 0;
    PlatformAudioInCallback callback = nullptr;
    void* user = nullptr;
    int32_t frameBytes = 0;
};

namespace {

void SDLCALL OutputThunk(void* user, Uint8* stream, int len) {
    PlatformAudioOut* out = static_cast<PlatformAudioOut*>(user);
    out->callback(out->user, stream, len / out->frameBytes);
}

void SDLCALL CaptureThunk(void* user, Uint8* stream, int len) {
    PlatformAudioIn* in = static_cast<PlatformAudioIn*>(user);
    in->callback(in->user, stream, len / in->frameBytes);
}

// ALSA's own handler prints a line on standard error for every step of a device that is not
// there (eight for a machine without a sound card) while SDL tries it; the mixer says itself that
// it falls back to silent output. Its handler is replaced through the library SDL loads for it,
// when that library is installed at all; it stays loaded, as it does for SDL.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors() {
    static const bool done = [] {
        void* alsa = DynamicLibrary_Open("libasound.so.2", nullptr);
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler = reinterpret_cast<int (*)(Handler)>(DynamicLibrary_Symbol(alsa, "snd_lib_error_set_handler"));
        if (setHandler) setHandler(SilentAlsaError);
        return true;
    }();
    (void)done;
}

bool InitAudio(const char** error) {
    QuietAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    if (error != nullptr) *error = SDL_GetError();
    return false;
}

// Channel counts the mixer has a speaker layout for.
bool MixerHasLayout(int channels) {
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8;
}

SDL_AudioDeviceID OpenOutputDevice(PlatformAudioOut* out, bool allowChannels, SDL_AudioSpec* have) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = OutputThunk;
    want.userdata = out;
    const int allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | (allowChannels ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0);
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
}

}  // namespace

PlatformAudioOut* PlatformAudio_OpenOutput(PlatformAudioOutCallback callback, void* user, PlatformAudioSpec* obtained,
                                           const char** error) {
    if (!InitAudio(error)) return nullptr;
    PlatformAudioOut* out = new PlatformAudioOut();
    out->callback = callback;
    out->user = user;
    SDL_AudioSpec have;
    out->id = OpenOutputDevice(out, true, &have);
    // A channel count without a speaker layout is played as stereo, converted by SDL.
    if (out->id != 0 && !MixerHasLayout(have.channels)) {
        SDL_CloseAudioDevice(out->id);
        out->id = OpenOutputDevice(out, false, &have);
    }
    if (out->id == 0) {
        if (error != nullptr) *error = SDL_GetError();
        delete out;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    out->frameBytes = have.channels * static_cast<int32_t>(sizeof(float));
    if (obtained != nullptr) *obtained = {have.freq, have.channels, 32, true};
    return out;
}

void PlatformAudio_RunOutput(PlatformAudioOut* stream, bool run) {
    if (stream != nullptr) SDL_PauseAudioDevice(stream->id, run ? 0 : 1);
}

void PlatformAudio_CloseOutput(PlatformAudioOut* stream) {
    if (stream == nullptr) return;
    SDL_CloseAudioDevice(stream->id);
    delete stream;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t PlatformAudio_CaptureNames(char* block, int32_t size, int32_t* overflow) {
    if (overflow != nullptr) *overflow = -1;
    if (block == nullptr || size <= 0) return 0;
    std::memset(block, 0, static_cast<size_t>(size));
    if (!InitAudio(nullptr)) return 0;
    int32_t used = 0, count = 0;
    const int total = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < total; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name == nullptr) continue;
        const int32_t length = static_cast<int32_t>(std::strlen(name)) + 1;
        // The list keeps room for its closing empty name.
        if (used + length >= size) {
            if (overflow != nullptr) *overflow = i;
            break;
        }
        std::memcpy(block + used, name, static_cast<size_t>(length));
        used += length;
        ++count;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count;
}

PlatformAudioIn* PlatformAudio_OpenCapture(const char* name, int32_t rate, PlatformAudioInCallback callback,
                                           void* user, PlatformAudioSpec* obtained, const char** error) {
    if (!InitAudio(error)) return nullptr;
    PlatformAudioIn* in = new PlatformAudioIn();
    in->callback = callback;
    in->user = user;
    SDL_AudioSpec want{}, have;
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = CaptureThunk;
    want.userdata = in;
    in->id = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (in->id == 0) {
        if (error != nullptr) *error = SDL_GetError();
        delete in;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    in->frameBytes = have.channels * static_cast<int32_t>(sizeof(float));
    if (obtained != nullptr) *obtained = {have.freq, have.channels, 32, true};
    return in;
}

void PlatformAudio_RunCapture(PlatformAudioIn* stream) {
    if (stream != nullptr) SDL_PauseAudioDevice(stream->id, 0);
}

void PlatformAudio_CloseCapture(PlatformAudioIn* stream) {
    if (stream == nullptr) return;
    SDL_CloseAudioDevice(stream->id);
    delete stream;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
