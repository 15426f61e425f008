// desktop_dialogs.cpp - the dialog provider of a run with a display. Modal messages and questions
// are the platform's message boxes; text input, login and the file pickers run the desktop's
// dialog helper ("zenity") with an argument vector and read its answer from its output. An
// asynchronous dialog of any kind is the helper run beside the game, looked at every step without
// waiting. Without the helper the default answer is taken and the console says so, as in a
// headless run; an asynchronous message or question then shows as the modal box.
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

std::vector<std::string> InputArgs(const std::string& caption, const std::string& prompt, const std::string& def) {
    return {"--entry", "--title=" + caption, "--text=" + MarkupEscaped(prompt), "--entry-text=" + def};
}

// The login's two entries in turn, each showing its default text (the helper's form has no
// defaults); the password's is hidden.
std::vector<std::string> LoginArgs(bool password, const std::string& def) {
    if (!password) return {"--entry", "--title=Login", "--text=Username", "--entry-text=" + def};
    return {"--entry", "--title=Login", "--text=Password", "--hide-text", "--entry-text=" + def};
}

// The helper's arguments for an asynchronous dialog; a login's second entry asks for the password.
std::vector<std::string> AsyncArgs(const DialogRequest& r, bool secondEntry) {
    switch (r.kind) {
        case DIALOG_INPUT: return InputArgs(r.text1, r.text2, r.text3);
        case DIALOG_QUESTION: return {"--question", "--title=" + r.text1, "--text=" + MarkupEscaped(r.text2)};
        case DIALOG_MESSAGE: return {"--info", "--title=" + r.text1, "--text=" + MarkupEscaped(r.text2)};
        case DIALOG_LOGIN: return LoginArgs(secondEntry, secondEntry ? r.text2 : r.text1);
    }
    return {};
}

bool StartHelper(const std::vector<std::string>& args, PlatformChild* child) {
    std::vector<std::string> argv{HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    return PlatformProcess_Start(argv, child);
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
        const int rc = RunHelper(InputArgs(caption, prompt, def), &out);
        if (rc == HELPER_MISSING) return HeadlessDialogProvider::Input(caption, prompt, def, answer);
        if (rc != 0) return false;
        *answer = out;
        return true;
    }
    bool Login(const std::string& user, const std::string& password, std::string* userOut,
               std::string* passwordOut) override {
        // Cancelling either entry cancels the login.
        std::string name;
        const int rc = RunHelper(LoginArgs(false, user), &name);
        if (rc == HELPER_MISSING) return HeadlessDialogProvider::Login(user, password, userOut, passwordOut);
        if (rc != 0) return false;
        std::string secret;
        if (RunHelper(LoginArgs(true, password), &secret) != 0) return false;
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

    void ShowAsync(const DialogRequest& request) override {
        shown_ = request;
        secondEntry_ = false;
        if (PlatformDialog_DesktopNamed() && StartHelper(AsyncArgs(request, false), &helper_)) return;
        // Without the helper, or a display for it: the modal path, which answers at once then (a
        // message's text goes to the console, as a box's that cannot be shown).
        HeadlessDialogProvider::ShowAsync(request);
    }
    void PollAsync() override {
        PlatformProcessResult run;
        if (!PlatformProcess_Poll(&helper_, &run)) return;
        std::string out = helper_.out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        // A helper ended by a signal (killed by someone) answers as a cancelled dialog.
        const bool ok = run.signal == 0 && run.exitCode == 0;
        const DialogRequest& r = shown_;
        switch (r.kind) {
            case DIALOG_INPUT: Dialog_Answer(r.id, ok ? 1 : 0, ok ? out : ""); break;
            case DIALOG_QUESTION: Dialog_Answer(r.id, ok ? 1 : 0, ok ? "1" : ""); break;
            case DIALOG_MESSAGE: Dialog_Answer(r.id, 1, "OK"); break;
            case DIALOG_LOGIN:
                if (secondEntry_) {
                    Dialog_AnswerLogin(r.id, ok, user_, out);
                    break;
                }
                // The user name given: the password's entry next. Cancelled, or an entry that
                // would not start, cancels the login.
                user_ = out;
                secondEntry_ = true;
                if (ok && StartHelper(AsyncArgs(r, true), &helper_)) return;
                Dialog_AnswerLogin(r.id, false, "", "");
                break;
        }
    }
    void EndAsync() override { PlatformProcess_End(&helper_); }

protected:
    // Only a helper that would not start brings these dialogs to the default answers.
    const char* WhyNoDialog() const override { return "zenity, the dialog helper, is not installed"; }

private:
    // The asynchronous dialog shown, its helper while it runs, and for a login whether the
    // password's entry is up and the user name given in the first.
    DialogRequest shown_;
    PlatformChild helper_;
    bool secondEntry_ = false;
    std::string user_;
};

DesktopDialogs g_desktop;

}  // namespace

IDialogProvider* PlatformDialogs_Provider() { return &g_desktop; }
