// mci_mp3_media.cpp - MP3 music on a streaming engine source. A name is read like every file a
// script names (inside the game folder, or a whitelisted one) and opened as a regular file only;
// mpg123 decodes it to 16-bit samples that fill a small ring of engine buffers, refilled once per
// frame; looping seeks the decoder back to the start.
#include "audio/mci/mci_mp3_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/mci/mpg123_library.h"
#include "data/file/confined_files.h"
#include "data/file/file_names.h"

namespace {

constexpr int32_t kBufferCount = 4;
constexpr int32_t kBufferFrames = 4096;

// One queued engine buffer: which of the ring, and where in the file it starts.
struct Queued {
    int32_t slot;
    int64_t startFrame;
};

// Opens `path` for reading when it is a regular file (a pipe or a device could block the game),
// never from out of the area the path lies in.
int OpenRegularFile(const std::string& path) {
    const int fd = Confined_Open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

class Mp3Media final : public IMciMedia {
public:
    Mp3Media(mpg123_handle* handle, int fd, long rate, int channels, int64_t lengthFrames)
        : handle_(handle), fd_(fd), rate_(rate), channels_(channels), lengthFrames_(lengthFrames) {
        alGenSources(1, &source_);
        if (source_ != 0) {
            alGenBuffers(kBufferCount, buffers_);
            // Music plays at its own level on every speaker, not placed in the room.
            alSourcei(source_, AL_SOURCE_DIRECT, 1);
        }
        for (auto& samples : storage_) samples.resize(size_t(kBufferFrames) * size_t(channels_));
        alGetError();
    }

    ~Mp3Media() override {
        if (source_ != 0) {
            alSourceStop(source_);
            Recycle();
            alDeleteSources(1, &source_);
            alDeleteBuffers(kBufferCount, buffers_);
            alGetError();
        }
        mpg123_close(handle_);
        mpg123_delete(handle_);
        ::close(fd_);
    }

    void Play(int64_t fromMs, bool repeat) override {
        repeat_ = repeat;
        int64_t from = fromMs >= 0 ? MsToFrames(fromMs) : PositionFrames();
        if (from >= lengthFrames_) from = 0;
        StartAt(from);
    }

    void Stop() override {
        if (mode_ == MciMode::Stopped) return;
        position_ = PositionFrames();
        Halt();
    }

    void Pause() override {
        if (mode_ != MciMode::Playing) return;
        if (source_ != 0) alSourcePause(source_);
        mode_ = MciMode::Paused;
    }

    void Resume() override {
        if (mode_ != MciMode::Paused) return;
        mode_ = MciMode::Playing;
        if (source_ != 0) alSourcePlay(source_);
        Update();
    }

    void Seek(int64_t ms) override {
        Halt();
        position_ = std::min(MsToFrames(ms), lengthFrames_);
    }

    void SetVolume(int32_t perMille) override {
        volume_ = perMille;
        if (source_ != 0) alSourcef(source_, AL_GAIN, float(perMille) / 1000.0f);
    }

    MciMode Mode() override {
        FinishIfDrained();
        return mode_;
    }

    int64_t LengthMs() override { return FramesToMs(lengthFrames_); }
    int64_t PositionMs() override { return FramesToMs(PositionFrames()); }

    void Update() override {
        if (mode_ != MciMode::Playing || source_ == 0) return;
        const bool ranDry = SourceStopped();
        // A source that played its whole queue counts every buffer as played.
        if (ranDry) alSourceStop(source_);
        Recycle();
        if (ranDry && decodeEnded_) {
            Finish();
            return;
        }
        Fill();
        // Fed too late: the source ran dry before the next buffer came; it goes on with it.
        if (ranDry && !queue_.empty()) alSourcePlay(source_);
        alGetError();
    }

private:
    int64_t MsToFrames(int64_t ms) const { return ms * rate_ / 1000; }
    int64_t FramesToMs(int64_t frames) const { return rate_ > 0 ? frames * 1000 / rate_ : 0; }

    int64_t PositionFrames() {
        if (mode_ == MciMode::Stopped || source_ == 0 || queue_.empty()) return position_;
        Recycle();
        if (queue_.empty()) return decodeEnded_ ? lengthFrames_ : position_;
        int32_t offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        const int64_t at = queue_.front().startFrame + offset;
        return lengthFrames_ > 0 ? at % (lengthFrames_ + 1) : at;
    }

    void StartAt(int64_t frame) {
        Halt();
        position_ = frame;
        if (mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0) mpg123_seek(handle_, 0, SEEK_SET);
        decodeFrame_ = frame;
        decodeEnded_ = false;
        mode_ = MciMode::Playing;
        if (source_ == 0) {
            // No output device: nothing can be heard, and the music ends at once.
            mode_ = MciMode::Stopped;
            return;
        }
        SetVolume(volume_);
        Fill();
        alSourcePlay(source_);
        alGetError();
        FinishIfDrained();
    }

    // Stops the source and takes every buffer back.
    void Halt() {
        if (source_ != 0) {
            alSourceStop(source_);
            Recycle();
        }
        mode_ = MciMode::Stopped;
    }

    // Unqueues the buffers the source has played.
    void Recycle() {
        int32_t processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (int32_t i = 0; i < processed && !queue_.empty(); ++i) {
            int32_t name = 0;
            alSourceUnqueueBuffers(source_, 1, &name);
            free_.push_back(queue_.front().slot);
            queue_.pop_front();
            position_ = queue_.empty() ? decodeFrame_ : queue_.front().startFrame;
        }
    }

    // Decodes into every free buffer and queues it.
    void Fill() {
        while (!free_.empty() && !decodeEnded_) {
            const int32_t slot = free_.back();
            const int64_t start = decodeFrame_;
            const int32_t frames = Decode(storage_[size_t(slot)].data(), kBufferFrames);
            if (frames == 0) break;
            free_.pop_back();
            alBufferData(buffers_[slot], channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                         storage_[size_t(slot)].data(), frames * channels_ * 2, static_cast<int32_t>(rate_));
            alSourceQueueBuffers(source_, 1, &buffers_[slot]);
            queue_.push_back({slot, start});
        }
    }

    // Up to `frames` frames; at the end a looping stream starts over, another one stops.
    int32_t Decode(int16_t* out, int32_t frames) {
        const size_t frameBytes = size_t(channels_) * 2;
        size_t filled = 0;
        bool wrappedEmpty = false;
        while (filled < size_t(frames) * frameBytes) {
            size_t done = 0;
            const int rc = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + filled,
                                       size_t(frames) * frameBytes - filled, &done);
            filled += done;
            decodeFrame_ += int64_t(done / frameBytes);
            if (done > 0) wrappedEmpty = false;
            if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) continue;
            // The end (or a stream that breaks off): a loop starts over unless a whole pass gave nothing.
            if (repeat_ && !wrappedEmpty && mpg123_seek(handle_, 0, SEEK_SET) >= 0) {
                wrappedEmpty = true;
                decodeFrame_ = 0;
                continue;
            }
            decodeEnded_ = true;
            break;
        }
        return static_cast<int32_t>(filled / frameBytes);
    }

    bool SourceStopped() {
        int32_t state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_STOPPED || state == AL_INITIAL;
    }

    // The stream has ended and the source has played all of it: stopped at the end.
    void FinishIfDrained() {
        if (mode_ != MciMode::Playing || !decodeEnded_ || source_ == 0 || !SourceStopped()) return;
        Finish();
    }

    void Finish() {
        Halt();
        position_ = lengthFrames_;
    }

    mpg123_handle* handle_;
    int fd_;
    long rate_;
    int channels_;
    int64_t lengthFrames_;
    int32_t source_ = 0;
    int32_t buffers_[kBufferCount] = {};
    std::vector<int16_t> storage_[kBufferCount];
    std::deque<Queued> queue_;
    std::vector<int32_t> free_{3, 2, 1, 0};
    MciMode mode_ = MciMode::Stopped;
    bool repeat_ = false;
    bool decodeEnded_ = false;
    int64_t decodeFrame_ = 0;
    int64_t position_ = 0;
    int32_t volume_ = 1000;
};

class Mp3Backend final : public IMciBackend {
public:
    std::unique_ptr<IMciMedia> Open(const std::string& path, int32_t* error) override {
        if (!LazyLibrary_Open(g_Mpg123Library)) {
            *error = MCI_ERR_CANNOT_LOAD;
            return nullptr;
        }
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        std::string resolved;
        LoadSave_ResolveReadName(&resolved, path.c_str());
        const int fd = resolved.empty() ? -1 : OpenRegularFile(resolved);
        if (fd < 0) {
            *error = MCI_ERR_FILE_NOT_FOUND;
            return nullptr;
        }
        *error = MCI_ERR_CANNOT_LOAD;
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        if (handle == nullptr) {
            ::close(fd);
            return nullptr;
        }
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // 16-bit samples at the stream's own rate and channels.
        mpg123_format_none(handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_open_fd(handle, fd) != MPG123_OK || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK ||
            rate <= 0 || (channels != 1 && channels != 2)) {
            mpg123_delete(handle);
            ::close(fd);
            return nullptr;
        }
        mpg123_scan(handle);
        const off_t length = mpg123_length(handle);
        *error = MCI_OK;
        return std::make_unique<Mp3Media>(handle, fd, rate, channels, length > 0 ? int64_t(length) : 0);
    }
};

}  // namespace

std::unique_ptr<IMciBackend> Mci_MakeMp3Backend() { return std::make_unique<Mp3Backend>(); }
