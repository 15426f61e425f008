// file_area_fixture.h - a game folder C and a save area S in a fresh temporary folder, the process
// standing in C (as a game started from its own folder), and the console's lines collected.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "runtime/support/console.h"

// The folders themselves, for fixtures that derive from another base.
struct FileArea {
    void Create() {
        LoadSave_Init();
        char pattern[] = "/tmp/runner_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        game = root + "/game/";
        save = root + "/save/";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        previous = std::filesystem::current_path();
        Files_SetWorkingDirectory(game);
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
        Console().clear();
        Console_SetDebuggerHook([](const char* text) { Console() += text; });
    }
    void Destroy() {
        Console_SetDebuggerHook(nullptr);
        Files_SetWorkingDirectory(previous.string());
        std::filesystem::remove_all(root);
        LoadSave_Shutdown();
    }

    static std::string& Console() {
        static std::string text;
        return text;
    }
    static void Put(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
    }

    std::string root, game, save;
    std::filesystem::path previous;
};

class FileAreaFixture : public ::testing::Test, protected FileArea {
protected:
    void SetUp() override {
        Console_Init();
        Create();
    }
    void TearDown() override {
        Destroy();
        Console_Shutdown();
    }
};
