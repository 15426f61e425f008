// audio_fixture.h - a current context on a manual device (mixes only when a test asks), the
// consoles captured, and helpers to make buffers and sources.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "runtime/support/console.h"

// Collects console text; device threads may print while the test reads.
struct AudioCaptureConsole : tagIConsole {
    void OutputV(const char* format, va_list args) override {
        char text[1024];
        vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> guard(lock);
        this->text += text;
    }
    std::string Take() {
        std::lock_guard<std::mutex> guard(lock);
        std::string out;
        out.swap(text);
        return out;
    }
    std::mutex lock;
    std::string text;
};

// Replaces the main and debug consoles for the test's lifetime.
class ConsoleCapture {
public:
    ConsoleCapture() : savedMain_(MainConsole), savedDebug_(DebugConsole) {
        MainConsole = &main;
        DebugConsole = &debug;
    }
    ~ConsoleCapture() {
        MainConsole = savedMain_;
        DebugConsole = savedDebug_;
    }
    AudioCaptureConsole main;
    AudioCaptureConsole debug;

private:
    tagIConsole* savedMain_;
    tagIConsole* savedDebug_;
};

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override { UseDevice(AL_FORMAT_STEREO_FLOAT32, 44100); }
    void TearDown() override {
        AL_SetCurrentContext(nullptr);
        AL_DestroyContext(context_);
        context_ = nullptr;
        device_.reset();
        alGetError();
        AL_SetPlayTimeStamp(0);
        ALu_SetLastMixTime(0);
    }

    // A fresh context on a manual device of that format and rate.
    void UseDevice(int32_t format, int32_t frequency) {
        if (context_ != nullptr) TearDown();
        device_ = std::make_unique<ALCdevice_manual>(format, frequency);
        context_ = AL_CreateContext(device_.get());
        AL_SetCurrentContext(context_);
        alGetError();
        // No start-offset unless a test asks for one.
        AL_SetPlayTimeStamp(0);
        ALu_SetLastMixTime(0);
    }

    int32_t DeviceChannels() const { return AL_FormatInfo(device_->format).channels; }

    // Mixes `frames` frames of the float device and advances the sources.
    std::vector<float> Render(int32_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(DeviceChannels()));
        device_->Render(out.data(), frames);
        return out;
    }

    // A buffer over `samples` (kept alive by the fixture).
    template <typename T>
    int32_t MakeBuffer(int32_t format, std::vector<T> samples, int32_t frequency) {
        data_.emplace_back(reinterpret_cast<const uint8_t*>(samples.data()),
                           reinterpret_cast<const uint8_t*>(samples.data() + samples.size()));
        int32_t name = 0;
        alGenBuffers(1, &name);
        alBufferData(name, format, data_.back().data(), static_cast<int32_t>(data_.back().size()), frequency);
        return name;
    }

    int32_t MakeSource(int32_t buffer) {
        int32_t name = 0;
        alGenSources(1, &name);
        if (buffer != 0) alSourcei(name, AL_BUFFER, buffer);
        return name;
    }

    int32_t SourceInt(int32_t source, int32_t param) {
        int32_t v = -12345;
        alGetSourcei(source, param, &v);
        return v;
    }

    float SourceFloat(int32_t source, int32_t param) {
        float v = -12345.0f;
        alGetSourcef(source, param, &v);
        return v;
    }

    std::unique_ptr<ALCdevice_manual> device_;
    ALContext* context_ = nullptr;
    std::vector<std::vector<uint8_t>> data_;
};
