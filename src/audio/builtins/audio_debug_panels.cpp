// audio_debug_panels.cpp - the two audio panels of the debug overlay: the engine's sources with
// their voices and queued buffers, and one sync group with its sounds. They draw inside the
// overlay's drawing state with its outlined text and filled rectangles.
#include <mutex>

#include "draw/debug_overlay.h"
#include "audio/al.h"
#include "audio/al_types.h"
#include "audio/assets/sound_asset.h"
#include "audio/builtins/audio_builtins_internal.h"
#include "audio/ogg/ogg_audio.h"

namespace {

// Both panels start from this corner, and the rows below are placed by adding line heights to
// kTop.
constexpr float kLeft = 10.0f, kTop = 100.0f;
constexpr uint32_t kOutline = 0x0FF00000u;
// These three follow a source's state; kPlaying also serves for headings and for the names inside
// the boxes.
constexpr uint32_t kPlaying = 0xFFFFFFFFu, kPaused = 0xFF00FFFFu, kStopped = 0xFF0000FFu;
constexpr uint32_t kBoxColour = 0xC0404040u, kBarColour = 0xC000C000u, kSilentColour = 0xFF808080u;
// The box is 100 wide so that a percentage played is directly the width of its bar; the pitch
// leaves a gap of 5 between boxes.
constexpr float kBoxWidth = 100.0f, kBoxPitch = 105.0f;

// For a state without a colour, such as AL_INITIAL, the result is false and *colour stays
// untouched. The sources panel then skips the source, while SoundColour keeps the colour it set
// beforehand.
bool StateColour(int32_t state, uint32_t* colour) {
    switch (state) {
        case AL_PLAYING: *colour = kPlaying; return true;
        case AL_PAUSED: *colour = kPaused; return true;
        case AL_STOPPED: *colour = kStopped; return true;
        default: return false;
    }
}

// The voice whose source this is, when it is active (voice i owns source name i + 1).
const CAudioVoice* ActiveVoiceOf(const ALSource* source) {
    // Name 1 gives index 0. A name of 0 gives -1, and a name past the voice list fails the upper
    // check; both count as having no voice.
    const int32_t i = source->name - 1;
    if (i < 0 || i >= int32_t(g_Audio.voices.size())) return nullptr;
    const CAudioVoice* voice = g_Audio.voices[size_t(i)];
    return voice && voice->active ? voice : nullptr;
}

// One box per queued buffer with its name; the one playing shows how far it has played.
void DrawQueue(float x, float y, float height, const ALSource* source) {
    // This follows the source's live list, so the caller must hold the context lock. The first box
    // is at x, the second at x + 105, the third at x + 210.
    for (const ALBuffer* buffer = source->queueHead; buffer; buffer = buffer->nextQueued, x += kBoxPitch) {
        DebugOverlay_FillRect(x, y, kBoxWidth, height, kBoxColour);
        // A buffer with no frames gets no bar, which also keeps the division below from dividing
        // by zero.
        if (buffer == source->currentBuffer && buffer->frameCount > 0) {
            // The product is taken in 64 bits so that a large position times 100 does not wrap.
            // Position 22050 of 44100 frames gives 50, half the box.
            const float done = float(uint64_t(source->playPosition) * 100u / buffer->frameCount);
            DebugOverlay_FillRect(x, y, done < kBoxWidth ? done : kBoxWidth, height, kBarColour);
        }
        DebugOverlay_PrintOutlined(x + 2, y, kOutline, kPlaying, "%d", buffer->name);
    }
}

// The left edge of each column in a source's row; boxes is where the queue starts and runs on to
// the right.
struct Columns {
    float name, buffer, processed, queued, gain, label, offset, boxes;
};

Columns LayOutColumns() {
    // Widths are measured from sample text, so the columns follow the overlay's font instead of
    // fixed distances.
    const float narrow = float(DebugOverlay_TextWidth("MMM")), mid = float(DebugOverlay_TextWidth("MMMMM"));
    const float wide = float(DebugOverlay_TextWidth("MMMMMMMM"));
    Columns c;
    c.name = kLeft;
    c.buffer = c.name + narrow;
    c.processed = c.buffer + mid;
    c.queued = c.processed + narrow;
    c.gain = c.queued + narrow;
    c.label = c.gain + wide;
    // The label is padded to ten characters when printed, so its column gets the room of eleven
    // wide letters.
    c.offset = c.label + wide + narrow;
    c.boxes = c.offset + wide + narrow;
    return c;
}

void DrawSourceLine(const Columns& c, float y, uint32_t colour, const ALSource* source) {
    const CAudioVoice* voice = ActiveVoiceOf(source);
    const ALBuffer* current = source->currentBuffer;
    // -1 stands for a source without an active voice, 0 for an active voice whose source has no
    // current buffer.
    const int32_t bufferName = voice ? (current ? current->name : 0) : -1;
    const char* label = voice ? (current && current->label ? current->label : "test") : "none";
    DebugOverlay_PrintOutlined(c.name, y, kOutline, colour, "%d", source->name);
    DebugOverlay_PrintOutlined(c.buffer, y, kOutline, colour, "%d", bufferName);
    DebugOverlay_PrintOutlined(c.processed, y, kOutline, colour, "%d", source->buffersProcessed);
    DebugOverlay_PrintOutlined(c.queued, y, kOutline, colour, "%d", source->buffersQueued);
    // The gain is printed as an integer scaled by 65536: 1.0 shows as 65536 and 0.5 as 32768.
    DebugOverlay_PrintOutlined(c.gain, y, kOutline, colour, "%d", int32_t(source->gain * 65536.0f));
    DebugOverlay_PrintOutlined(c.label, y, kOutline, colour, "%-10s", label);
    DebugOverlay_PrintOutlined(c.offset, y, kOutline, colour, "%08x", source->playPosition);
    // The boxes are two units lower than the line, so those of neighbouring rows do not touch.
    DrawQueue(c.boxes, y, float(DebugOverlay_LineHeight() - 2), source);
}

}  // namespace

// The streaming layer keeps the group the panel shows.
void AudioDebug_SetSyncGroup(int32_t group) { Ogg_Audio().SetDebugGroup(group); }
int32_t AudioDebug_SyncGroup() { return Ogg_Audio().DebugGroup(); }

void AudioDebug_DrawSourcesPanel() {
    ALContext* context = AL_GetCurrentContext();
    // The lock taken next is a member of the context, so there must be one.
    if (!context) return;
    // The mixer thread changes the sources' positions and queues under this lock.
    std::lock_guard<CMutex> hold(context->lock);
    const Columns columns = LayOutColumns();
    const float line = float(DebugOverlay_LineHeight());
    DebugOverlay_PrintOutlined(kLeft, kTop, kOutline, kPlaying, "Audio Debug!");
    DebugOverlay_PrintOutlined(kLeft, kTop + line, kOutline, kPlaying, "Active Sources");
    float y = kTop + 2 * line;
    for (const ALSource* source : context->sources) {
        uint32_t colour;
        // Skipping before y moves on leaves no gap: the rows drawn stay together.
        if (!StateColour(source->state, &colour)) continue;
        DrawSourceLine(columns, y, colour, source);
        y += line;
    }
}

namespace {

// Works from the copied group record, which gives a count but no list of buffers, so these boxes
// carry no names.
void DrawGroupQueue(float y, float height, const OggSyncGroupInfo& group, int32_t channels) {
    // One chunk holds this many frames of 16-bit samples of channel 0's layout.
    const int64_t frames = OGG_CHUNK_BYTES / (2 * (channels > 0 ? channels : 1));
    // A frame takes two bytes per channel, so a stereo chunk holds OGG_CHUNK_BYTES / 4 frames. A
    // channel count of zero or less is taken as one, which keeps the divisor above zero.
    for (int32_t i = 0; i < group.buffersQueued; ++i) {
        const float x = kLeft + float(i) * kBoxPitch;
        DebugOverlay_FillRect(x, y, kBoxWidth, height, kBoxColour);
        if (i == 0) {
            // The buffer playing: how much of its chunk has played.
            const float done = float(int64_t(group.sampleOffset) * 100 / frames);
            DebugOverlay_FillRect(x, y, done < kBoxWidth ? done : kBoxWidth, height, kBarColour);
        }
    }
}

// A sound at or below a gain of 0.01 is grey whatever the group's state; the others share the
// colour of the group's one source state.
uint32_t SoundColour(const OggSyncGroupInfo& group, const OggSyncSoundInfo& sound) {
    if (sound.gain <= 0.01f) return kSilentColour;
    uint32_t colour = kPlaying;
    // The result can be ignored because colour already holds kPlaying for a state that has none.
    StateColour(group.sourceState, &colour);
    return colour;
}

}  // namespace

void AudioDebug_DrawSyncGroupPanel() {
    COggAudio& ogg = Ogg_Audio();
    const float line = float(DebugOverlay_LineHeight());
    OggSyncGroupInfo group;
    // When the lookup fails, the group record is not read and the panel shows just the number of
    // slots.
    if (!ogg.SyncGroupInfo(ogg.DebugGroup(), &group)) {
        DebugOverlay_PrintOutlined(kLeft, kTop, kOutline, kPlaying, "Audio Sync Count %d", ogg.SyncGroupSlots());
        return;
    }
    // The number printed as channels is the count of sounds added to the group, not the channel
    // layout of a sound.
    DebugOverlay_PrintOutlined(kLeft, kTop, kOutline, kPlaying, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                               ogg.SyncGroupSlots(), group.id, group.soundsAdded, group.failures);
    float y = kTop + line;
    OggSyncSoundInfo first;
    // The sound at position 0 sets the frame size for the progress bar; if it cannot be read, one
    // channel is assumed.
    DrawGroupQueue(y, line - 2, group, ogg.SyncGroupSound(ogg.DebugGroup(), 0, &first) ? first.channels : 1);
    y += line;
    DebugOverlay_PrintOutlined(kLeft, y, kOutline, kPlaying, "%d buffers queued", group.buffersQueued);
    y += line;
    // y advances in the loop header, so a position that cannot be read leaves an empty row and the
    // others keep their place.
    for (int32_t position = 0; position < group.soundsAdded; ++position, y += line) {
        OggSyncSoundInfo sound;
        if (!ogg.SyncGroupSound(ogg.DebugGroup(), position, &sound)) continue;
        // An entry without a sound record still gets its row, with NULL for the file and 44100 for
        // the rate.
        const char* file = sound.sound && !sound.sound->fileName.empty() ? sound.sound->fileName.c_str() : "NULL";
        const int32_t rate = sound.sound ? sound.rate : 44100;
        DebugOverlay_PrintOutlined(kLeft, y, kOutline, SoundColour(group, sound),
                                   "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", position, file,
                                   (long long)sound.decoderPosition, sound.channels, rate,
                                   (long long)sound.totalFrames, (long long)sound.syncFrame);
    }
}
