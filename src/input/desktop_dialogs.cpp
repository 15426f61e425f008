// desktop_dialogs.cpp - the dialog provider of a run with a display. Messages and questions are the
// platform's message boxes; text input, login and the file pickers run the desktop's dialog
// helper ("zenity") with an argument vector and read its answer from its output. Without the
// helper the default answer is taken and the console says so, as in a headless run.
#include <string>
#include <vector>

#include "platform/platform_window.h"
#include "platform/process_spawn.h"
#include "input/dialog_platform.h"
#include "input/dialogs.h"
#include "input/main_window.h"

namespace {

constexpr const char* HELPER = "zenity";
constexpr int HELPER_MISSING = -1;

// Runs the helper and waits for it; its standard output (the final line feed taken off) and exit
// code. HELPER_MISSING only when it could not be started: a helper ended by a signal (killed
// by someone) answers as a cancelled dialog.
int RunHelper(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv{HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    const PlatformProcessResult run = PlatformProcess_RunForOutput(argv, out);
    if (!out->empty() && out->back() == '\n') out->pop_back();
    if (!run.started) return HELPER_MISSING;
    return run.signal != 0 ? 128 + run.signal : run.exitCode;
}

// The pickers' filter "name|patterns|name|patterns" as the helper's filter options.
void AddFilters(const std::string& filter, std::vector<std::string>* args) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        args->push_back("--file-filter=" + parts[i] + " | " + patterns);
    }
}

// The helper reads its prompt as markup: the game's text is escaped so that it shows as written
// (a '<' or '&' of the game's would otherwise vanish, or format the rest).
std::string MarkupEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

class DesktopDialogs : public HeadlessDialogProvider {
public:
    bool Question(const std::string& caption, const std::string& text) override {
        const char* buttons[] = {"Yes", "No"};
        return Dialog_Show(caption.c_str(), text.c_str(), buttons, 2, true) == 0;
    }
    void Message(const std::string& caption, const std::string& text) override {
        const char* buttons[] = {"OK"};
        Dialog_Show(caption.c_str(), text.c_str(), buttons, 1, true);
    }
    bool Input(const std::string& caption, const std::string& prompt, const std::string& def,
               std::string* answer) override {
        std::string out;
        const int rc =
            RunHelper({"--entry", "--title=" + caption, "--text=" + MarkupEscaped(prompt), "--entry-text=" + def}, &out);
        if (rc == HELPER_MISSING) return HeadlessDialogProvider::Input(caption, prompt, def, answer);
        if (rc != 0) return false;
        *answer = out;
        return true;
    }
    bool Login(const std::string& user, const std::string& password, std::string* userOut,
               std::string* passwordOut) override {
        // Two entries in turn, each showing its default text (the helper's form has no defaults);
        // the password's is hidden. Cancelling either cancels the login.
        std::string name;
        const int rc = RunHelper({"--entry", "--title=Login", "--text=Username", "--entry-text=" + user}, &name);
        if (rc == HELPER_MISSING) return HeadlessDialogProvider::Login(user, password, userOut, passwordOut);
        if (rc != 0) return false;
        std::string secret;
        if (RunHelper({"--entry", "--title=Login", "--text=Password", "--hide-text", "--entry-text=" + password},
                      &secret) != 0)
            return false;
        *userOut = name;
        *passwordOut = secret;
        return true;
    }
    bool PickFile(bool save, const std::string& filter, const std::string& name, const std::string& folder,
                  const std::string& title, std::string* chosen) override {
        std::vector<std::string> args = {"--file-selection"};
        if (save) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (!title.empty()) args.push_back("--title=" + title);
        std::string start = folder;
        if (!start.empty() && start.back() != '/') start += '/';
        if (!start.empty() || !name.empty()) args.push_back("--filename=" + start + name);
        AddFilters(filter, &args);
        std::string out;
        const int rc = RunHelper(args, &out);
        if (rc == HELPER_MISSING) return HeadlessDialogProvider::PickFile(save, filter, name, folder, title, chosen);
        if (rc != 0 || out.empty()) return false;
        *chosen = out;
        return true;
    }

protected:
    // Only a helper that would not start brings these dialogs to the default answers.
    const char* WhyNoDialog() const override { return "zenity, the dialog helper, is not installed"; }
};

DesktopDialogs g_desktop;

}  // namespace

IDialogProvider* PlatformDialogs_Provider() { return &g_desktop; }
