// dialogs.h - the dialogs scripts open: questions, text input, logins, messages and file
// pickers, modal (the caller waits for the answer) or asynchronous (a request id at once, the
// answer later as the "Dialog" event). Everything the player sees goes through a dialog provider:
// the platform's (message boxes, helper programs), the headless one that answers at once with
// the default and a console line, or a test's own.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t ASYNC_EVENT_DIALOG = 63;

enum DialogKind : int32_t { DIALOG_INPUT = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

// One asynchronous dialog, from its request until its event has been delivered.
struct DialogRequest {
    int32_t id = -1;
    DialogKind kind = DIALOG_MESSAGE;
    std::string text1;  // caption; the login's default user name
    std::string text2;  // prompt or message; the login's default password
    std::string text3;  // the input query's default text
    bool answered = false;
    int32_t status = 0;
    std::string answer;  // the login: user name, "#", password
    int32_t userLength = 0;
};

class IDialogProvider {
public:
    virtual ~IDialogProvider() = default;
    // Modal calls. Question: true for Yes. Input: true for OK with the typed text. Login: true
    // for OK with both texts. File: true with the chosen path (save: the save picker).
    virtual bool Question(const std::string& caption, const std::string& text) = 0;
    virtual bool Input(const std::string& caption, const std::string& prompt, const std::string& def,
                       std::string* answer) = 0;
    virtual bool Login(const std::string& user, const std::string& password, std::string* userOut,
                       std::string* passwordOut) = 0;
    virtual void Message(const std::string& caption, const std::string& text) = 0;
    virtual bool PickFile(bool save, const std::string& filter, const std::string& name, const std::string& folder,
                          const std::string& title, std::string* chosen) = 0;
    // Shows an asynchronous dialog; it is answered through Dialog_Answer or Dialog_AnswerLogin,
    // now or later. By default the modal call answers at once.
    virtual void ShowAsync(const DialogRequest& request);
    // Looks at the asynchronous dialog shown, never waiting for it: an answer given meanwhile goes
    // to Dialog_Answer or Dialog_AnswerLogin. The pump calls it every step.
    virtual void PollAsync() {}
    // Takes the asynchronous dialog shown away unanswered (the run's end).
    virtual void EndAsync() {}
};

// Answers at once, never waiting: the default answer (OK with the default text, Yes, the
// default login, no file) and a line on the main console naming the dialog.
class HeadlessDialogProvider : public IDialogProvider {
public:
    bool Question(const std::string& caption, const std::string& text) override;
    bool Input(const std::string& caption, const std::string& prompt, const std::string& def,
               std::string* answer) override;
    bool Login(const std::string& user, const std::string& password, std::string* userOut,
               std::string* passwordOut) override;
    void Message(const std::string& caption, const std::string& text) override;
    bool PickFile(bool save, const std::string& filter, const std::string& name, const std::string& folder,
                  const std::string& title, std::string* chosen) override;

protected:
    // Why no dialog was shown, for the console line.
    virtual const char* WhyNoDialog() const { return "no display"; }
};

// What the asynchronous side asks of the request machinery; null members fall back to the
// dialogs' own id counter and to raising the event through the world's asynchronous pass.
struct DialogHooks {
    int32_t (*nextId)() = nullptr;
    void (*raiseEvent)(int32_t subNumber, int32_t mapIndex) = nullptr;
};

// Start and end of a run: the dialog shown taken away, pending requests dropped, the headless
// provider, no hooks.
void Dialog_Init();
void Dialog_Shutdown();
// Null: the headless provider.
void Dialog_SetProvider(IDialogProvider* provider);
IDialogProvider& Dialog_Provider();
void Dialog_SetHooks(const DialogHooks& hooks);
// The caption every dialog but the login shows (the window caption).
void Dialog_SetCaption(const char* caption);
const std::string& Dialog_Caption();

// ----- modal -----
bool InputQuery(const std::string& caption, const std::string& prompt, const std::string& def, std::string* answer);
bool QuestionDialog(const std::string& caption, const std::string& text);
// The file pickers; false when cancelled. A chosen name joins the picked-for-reading (open) or
// picked-for-writing (save) list.
bool FileDialog_Open(const std::string& filter, const std::string& name, const std::string& folder,
                     const std::string& title, std::string* chosen);
bool FileDialog_Save(const std::string& filter, const std::string& name, const std::string& folder,
                     const std::string& title, std::string* chosen);

// ----- asynchronous (each answers the request id) -----
int32_t DialogAsync_InputQuery(const std::string& caption, const std::string& prompt, const std::string& def);
int32_t DialogAsync_Question(const std::string& caption, const std::string& text);
int32_t DialogAsync_Message(const std::string& caption, const std::string& text);
int32_t DialogAsync_Login(const std::string& user, const std::string& password);
// The answer of the dialog on screen: status 1 OK or Yes, 0 Cancel or No, with the answer text.
// An id that is not pending is ignored.
void Dialog_Answer(int32_t id, int32_t status, const std::string& text);
// A login's answer; cancelled: both texts empty.
void Dialog_AnswerLogin(int32_t id, bool ok, const std::string& user, const std::string& password);
// The pump's part: a look at the dialog shown, then the answered requests' "Dialog" events, oldest
// request first; each delivered request is dropped and the next waiting dialog shown.
void Dialog_Pump();
int32_t Dialog_PendingCount();

// A text read as a number: its longest leading decimal number, 0 when there is none.
double Dialog_LeadingNumber(const char* text);
