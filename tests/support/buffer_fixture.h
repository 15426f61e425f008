// buffer_fixture.h - a fixture for the buffer built-ins: an empty buffer table and async state,
// the built-ins registered, a fresh save area and game folder under a temporary root, and the
// helpers of the built-in call fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/buffer/buffer_async.h"
#include "data/buffer/buffer_table.h"
#include "data/file/file_names.h"
#include "support/builtin_call_fixture.h"

class BufferFixture : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Buffer_Init();
        AsyncSaveLoad_Init();
        InitBufferFunctions();
        char pattern[] = "/tmp/buffer_test_XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root / "save");
        std::filesystem::create_directories(m_root / "game");
        LoadSave_Init();
        LoadSave_SetGameFolder((m_root / "game/").c_str());
        LoadSave_SetWorkingFolder((m_root / "game/").c_str());
        LoadSave_SetSaveArea((m_root / "save/").c_str());
    }
    void TearDown() override {
        LoadSave_Shutdown();
        AsyncSaveLoad_Shutdown();
        Buffer_Shutdown();
        std::filesystem::remove_all(m_root);
        BuiltinCallFixture::TearDown();
    }

    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::filesystem::path m_root;
};
