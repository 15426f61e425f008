// shell_state.cpp - the shell's run state and the folders derived from it.
#include "datafile/shell_state.h"

#include <filesystem>
#include <system_error>

#include "data/file/file_names.h"

ShellState g_Shell;

const std::string& GetGameDirectory() {
    if (!g_Shell.gameDirectoryCached) {
        const std::string& file = g_Shell.gameFile;
        size_t cut = file.rfind('/');
        if (cut == std::string::npos) cut = file.rfind('\\');
        // A bare file name lives in the working folder (not at the root of the file system).
        g_Shell.gameDirectory = cut == std::string::npos ? std::string("./") : file.substr(0, cut) + "/";
        g_Shell.gameDirectoryCached = true;
    }
    return g_Shell.gameDirectory;
}

const std::string& GetSavePrePend() {
    // A game started by another one keeps the save area the launching game gave it.
    return g_Shell.savePrePend.empty() ? LoadSave_SaveArea() : g_Shell.savePrePend;
}

const std::string& GetExecutablePath() {
    if (g_Shell.executablePath.empty()) {
        std::error_code ec;
        g_Shell.executablePath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }
    return g_Shell.executablePath;
}

