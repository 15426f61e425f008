// platform_files.cpp - message box and file dialog through the platform's hooks, the current and
// the temporary folder, and the "Windows" keys of options.ini.
#include "data/file/platform_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "data/file/file_names.h"
#include "data/file/ini_file.h"
#include "data/file/run_options.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/timing.h"

RunOptions g_RunOptions;

void RunOptions_Reset() { g_RunOptions = RunOptions{}; }

namespace {

constexpr const char* kDefaultCaption = "Made with Zephrin: Kilnar";

struct HeldBox {
    std::string title, text;
};

struct SupportState {
    bool boxesHeld = false;
    std::vector<HeldBox> heldBoxes;
    MessageBoxHook messageBox = nullptr;
    OpenFileDialogHook openFile = nullptr;
    std::string caption = kDefaultCaption;
    std::string tempDirectory;
};
SupportState g_support;

struct WorkingFolder {
    std::mutex lock;
    bool known = false;
    std::string path;
};
WorkingFolder g_workingFolder;

}  // namespace

void Support_Init() { g_support = SupportState{}; }
void Support_Shutdown() { g_support = SupportState{}; }

void Support_SetMessageBoxHook(MessageBoxHook hook) { g_support.messageBox = hook; }
void Support_SetOpenFileDialogHook(OpenFileDialogHook hook) { g_support.openFile = hook; }
// Start-up installs the boxes only when a display can show them.
const SeamCheck kMessageBoxSeam("Support_SetMessageBoxHook", SeamNeed::kWindowed, [] { return g_support.messageBox != nullptr; });
const SeamCheck kOpenFileSeam("Support_SetOpenFileDialogHook", SeamNeed::kWindowed, [] { return g_support.openFile != nullptr; });
OpenFileDialogHook Support_OpenFileDialogHook() { return g_support.openFile; }
void Support_SetCaption(const char* caption) { g_support.caption = caption ? caption : ""; }

int ShowMessageBox(const char* text) {
    if (!text) text = "";
    // A headless run never waits for a user, whatever the platform installed.
    if (g_support.messageBox && !g_ErrorSettings.headless) return g_support.messageBox(g_support.caption.c_str(), text);
    MainConsole->Output("%s\n", text);
    return 1;
}

int ShowErrorBox(const ErrorBox& box) {
    const char* text = box.text ? box.text : "";
    const char* line = box.line ? box.line : text;
    if (box.lineToStandardError) {
        std::fflush(stdout);  // what came before it stays before it where both streams meet
        std::fprintf(stderr, "%s\n", line);
        std::fflush(stderr);
    } else {
        MainConsole->Output("%s\n", line);  // flushed by the console
    }
    if (!g_support.messageBox || g_ErrorSettings.headless) return 1;
    const std::string title = box.title ? box.title : g_support.caption;
    if (g_support.boxesHeld && !box.endsTheRun) {
        g_support.heldBoxes.push_back({title, text});
        return 1;
    }
    return g_support.messageBox(title.c_str(), text);
}

int ShowMessageBoxConsoleFirst(const char* text) {
    ErrorBox box;
    box.text = text;
    return ShowErrorBox(box);
}

void Support_HoldErrorBoxes() { g_support.boxesHeld = true; }

void Support_ReleaseErrorBoxes() {
    g_support.boxesHeld = false;
    std::vector<HeldBox> held;
    held.swap(g_support.heldBoxes);
    for (const HeldBox& box : held)
        if (g_support.messageBox) g_support.messageBox(box.title.c_str(), box.text.c_str());
}

bool Support_OpenFileDialog(const char* filterName, const char* pattern, std::string* chosen) {
    chosen->clear();
    if (!g_support.openFile || g_ErrorSettings.headless) return false;
    if (!g_support.openFile(filterName, pattern, chosen) || chosen->empty()) {
        chosen->clear();
        return false;
    }
    // The player picked this file: scripts may read it wherever it is.
    FileWhitelist_Add(FILE_WHITELIST_READ, chosen->c_str());
    return true;
}

std::string Support_PickFile() {
    std::string chosen;
    Support_OpenFileDialog("All Files (*.*)", "*.*", &chosen);
    return chosen;
}

const std::string& Support_InitTempDirectory() {
    const char* names[] = {"TMPDIR", "temp", "tmp"};
    g_support.tempDirectory = "/tmp";
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) {
            g_support.tempDirectory = value;
            break;
        }
    }
    return g_support.tempDirectory;
}

// Nothing in the runner changes the current folder but Files_SetWorkingDirectory, so the system
// is asked once, not at every file look-up.
std::string GetWorkingDirectory() {
    std::lock_guard<std::mutex> hold(g_workingFolder.lock);
    if (!g_workingFolder.known) {
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).generic_string();
        if (ec) return std::string();
        g_workingFolder.path = cwd;
        g_workingFolder.known = true;
    }
    return g_workingFolder.path;
}

bool Files_SetWorkingDirectory(const std::string& folder) {
    LoadSave_MoveFlattenedFiles();  // it belongs to the folder the process started in
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    {
        std::lock_guard<std::mutex> hold(g_workingFolder.lock);
        g_workingFolder.known = false;
    }
    return !ec;
}

bool Files_RunInFolder(const std::string& folder, const std::function<void()>& work) {
    std::filesystem::path before;
    bool entered = false, returned = true;
    {
        // Held throughout: a look-up of the current folder from another thread meanwhile waits,
        // and then still finds the folder it knew.
        std::lock_guard<std::mutex> hold(g_workingFolder.lock);
        std::error_code ec;
        before = std::filesystem::current_path(ec);
        entered = !ec && (std::filesystem::current_path(folder, ec), !ec);
        work();
        if (entered) {
            std::filesystem::current_path(before, ec);
            returned = !ec;
            if (!returned) g_workingFolder.known = false;
        }
    }
    // Reported outside the lock: the report may ask for the current folder itself.
    if (!returned) Error_Report(("Could not return to the folder " + before.string()).c_str(), false);
    return entered;
}

std::string Support_GetTempDirectory() { return g_support.tempDirectory; }

void Options_ReadWindowsIni(const IniFile* ini) {
    if (!ini) return;
    RunOptions& o = g_RunOptions;
    if (!o.vertexBufferFromCommandLine && ini->FindEntry("Windows", "VertexBufferMethod")) {
        const int method = ini->ReadInt("Windows", "VertexBufferMethod", -1);
        if (method >= 0 && method <= 2) o.vertexBufferMethod = method;
    }
    if (!o.alternateSyncFromCommandLine && ini->FindEntry("Windows", "AlternateSyncMethod"))
        o.alternateSync = ini->ReadInt("Windows", "AlternateSyncMethod", 0) != 0;
    if (!o.sleepMarginFromCommandLine && ini->FindEntry("Windows", "SleepMargin")) {
        const int margin = ini->ReadInt("Windows", "SleepMargin", 0);
        Timing_SetSleepMargin(margin < 0 ? 0 : margin);
    }
}

void Support_LoadHook() {}
void Support_ShutdownHook() {}
