// platform_files.h - the platform's file services shared by start-up, the error paths and some
// built-ins: the message box, the open-file dialog, the current and the temporary folder, and the
// "Windows" keys of options.ini. Dialogs go through hooks the platform layer installs; without one (headless, tests)
// nothing ever waits for a user.
#pragma once

#include <functional>
#include <string>

class IniFile;

// The platform's message box: title, text; answers the button pressed.
using MessageBoxHook = int (*)(const char* title, const char* text);
// The platform's open-file dialog: filter description, pattern; true with the chosen full name.
using OpenFileDialogHook = bool (*)(const char* filterName, const char* pattern, std::string* chosen);
void Support_SetMessageBoxHook(MessageBoxHook hook);
void Support_SetOpenFileDialogHook(OpenFileDialogHook hook);
OpenFileDialogHook Support_OpenFileDialogHook();

// The caption the message box shows as its title (the game's display name).
void Support_SetCaption(const char* caption);
// Shows the text with the caption as title; without a platform box the text goes to the
// console and the answer is 1 (OK).
int ShowMessageBox(const char* text);
// An error's box, the one way every error's box comes up: the error's line is on the console in
// every run, written and flushed before the box: a run ended while its box is up (Ctrl+C, SIGTERM)
// still leaves the reason where it was started from. The box then comes up as ShowMessageBox's
// does (none headless or without a platform box); its answer, 1 without a box.
struct ErrorBox {
    const char* text = "";                // what the box says
    const char* title = nullptr;          // the caption when null
    const char* line = nullptr;           // the console's line, without its end; the text when null
    bool lineToStandardError = false;     // the line on standard error instead of the main console
    bool endsTheRun = false;              // never held: nothing comes after it to release it
};
int ShowErrorBox(const ErrorBox& box);
// The error box of a text that is its own line on the main console.
int ShowMessageBoxConsoleFirst(const char* text);
// While held, error boxes put their lines on the console at once and come up only at the release,
// in turn: start-up holds them over a step whose failure has a line of its own, for that line to
// be on the console before any of the step's boxes.
void Support_HoldErrorBoxes();
void Support_ReleaseErrorBoxes();

// The open-file dialog: true with the chosen full name (which the read whitelist then allows).
bool Support_OpenFileDialog(const char* filterName, const char* pattern, std::string* chosen);
// "All Files (*.*)" with "*.*"; the chosen name, or the empty text.
std::string Support_PickFile();

// The process's current folder as UTF-8 ('/' separated, no trailing separator); "" when unknown.
std::string GetWorkingDirectory();
// Makes `folder` the process's current folder; every change of it goes through here, which keeps
// the folder asked of the system once valid. False when the folder cannot be entered.
bool Files_SetWorkingDirectory(const std::string& folder);
// Runs `work` with `folder` as the process's current folder and puts the previous one back after
// (a native library is loaded this way, for its relative search path and what its constructors
// open). `work` runs in the current folder when `folder` cannot be entered; false then.
bool Files_RunInFolder(const std::string& folder, const std::function<void()>& work);

// The temporary folder: $TMPDIR, else "temp", else "tmp", else "/tmp" (no separator added).
const std::string& Support_InitTempDirectory();
std::string Support_GetTempDirectory();

// "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin" of the section "Windows", each
// only when the command line has not given that value. A null ini does nothing.
void Options_ReadWindowsIni(const IniFile* ini);

// Hooks at data-file loading and at shutdown; nothing to do on this platform.
void Support_LoadHook();
void Support_ShutdownHook();

// Start-up and shut-down: hooks removed, caption and temporary folder forgotten.
void Support_Init();
void Support_Shutdown();
