// mci_command_fuzz.cpp - media command strings as scripts send them: each line of the input is
// one command for the interpreter (media files are opened by an in-memory backend, the CD device
// is the drive without a disc), with replies into buffers of every small size; the aliases are
// closed after each input.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/mci/mci.h"
#include "audio/mci/mci_cd.h"
#include "fuzz/fuzz_harness.h"

namespace {

class MemoryMedia : public IMciMedia {
public:
    void Play(int64_t fromMs, bool) override {
        if (fromMs > LengthMs()) __builtin_trap();  // the interpreter checks the range first
        mode = MciMode::Playing;
    }
    void Stop() override { mode = MciMode::Stopped; }
    void Pause() override { mode = MciMode::Paused; }
    void Resume() override { mode = MciMode::Playing; }
    void Seek(int64_t ms) override {
        if (ms < 0 || ms > LengthMs()) __builtin_trap();
        mode = MciMode::Stopped;
    }
    void SetVolume(int32_t perMille) override {
        if (perMille < 0 || perMille > 1000) __builtin_trap();
    }
    MciMode Mode() override { return mode; }
    int64_t LengthMs() override { return 90000; }
    int64_t PositionMs() override { return 0; }
    void Update() override {}
    MciMode mode = MciMode::Stopped;
};

class MemoryBackend : public IMciBackend {
public:
    std::unique_ptr<IMciMedia> Open(const std::string& path, int32_t* error) override {
        if (path.empty() || path[0] == 'x') {
            *error = MCI_ERR_FILE_NOT_FOUND;
            return nullptr;
        }
        return std::make_unique<MemoryMedia>();
    }
};

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"open \"/game/theme.mp3\" type mpegvideo alias MediaFile1\nset MediaFile1 time format milliseconds\n"
           "set MediaFile1 seek exactly on\nplay MediaFile1 repeat\nsetaudio MediaFile1 volume to 500\n"
           "status MediaFile1 mode\nseek MediaFile1 to start\nstop MediaFile1\nclose MediaFile1",
           "open cdaudio\nstatus cdaudio media present\nset cdaudio time format tmsf wait\nplay cdaudio from 1 to 3\n"
           "status cdaudio position\nset cdaudio door open",
           "open a.mp3\nplay a.mp3 from 200\npause a.mp3\nresume a.mp3\nstatus a.mp3 length\nseek a.mp3 to end\nclose all",
           "open \"unterminated\nfrobnicate\n\"\"\nopen x alias"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        MCI_SetBackend(std::make_unique<MemoryBackend>());
        return true;
    }();
    (void)installed;
    Fuzz_Guarded([&] {
        const std::string input(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        int32_t replySize = 0;
        while (start <= input.size()) {
            size_t end = input.find('\n', start);
            if (end == std::string::npos) end = input.size();
            // The command as a script gives it: a zero-terminated copy.
            const std::string command = input.substr(start, end - start);
            std::vector<char> reply(size_t(replySize) + 1, '\x7f');
            MCI_SendString(command.c_str(), replySize > 0 ? reply.data() : nullptr, replySize);
            if (replySize > 0 && std::memchr(reply.data(), 0, size_t(replySize)) == nullptr) __builtin_trap();
            if (reply[size_t(replySize)] != '\x7f') __builtin_trap();
            replySize = (replySize + 7) % 40;
            start = end + 1;
        }
        char text[64];
        MCI_GetErrorString(static_cast<int32_t>(size), text, sizeof text);
        Cd_ReplyInt(input.c_str());
    });
    MCI_CloseAll();
    return 0;
}
