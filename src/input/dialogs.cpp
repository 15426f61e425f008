// dialogs.cpp - the modal calls, the asynchronous requests shown one at a time in the order they
// were made, their answers and the "Dialog" events the pump delivers.
#include "input/dialogs.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <deque>
#include <memory>

#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"
#include "world/world_passes.h"

namespace {

// Carries a dialog from a script's request to its answer, either modally through the current
// provider or through a queue. Queue stores a request and ShowFront gives a copy of the oldest to
// the provider, which later reports by id through Dialog_Answer or Dialog_AnswerLogin. Those only
// record the answer; Dialog_Pump removes the request, raises its event and shows the next. The
// queue, the shown flag, the provider and the hooks are shared without a lock. Dialog_Init clears
// provider and hooks, so they must be set after it.
constexpr size_t DIALOG_TEXT_MAX = 8193;  // the dialogs' text buffers hold this much and a NUL

// Stands in whenever no provider is set, so Dialog_Provider can return a reference in every case.
HeadlessDialogProvider g_headless;
Seam<IDialogProvider*> g_provider{"Dialog_SetProvider", SeamNeed::kWindowed};
Seam<DialogHooks> g_hooks{"Dialog_SetHooks"};
std::string g_caption;
// Used only while no nextId hook is set.
int32_t g_idCounter = 0;
// Oldest first; the front is on screen once shown.
std::deque<std::unique_ptr<DialogRequest>> g_pending;
// True from just before the front request is handed to the provider until the pump removes it; it
// keeps a second dialog from opening over the first.
bool g_frontShown = false;

// A text cut to what the buffers hold, at a character's start.
std::string Fit(const std::string& text) {
    if (text.size() <= DIALOG_TEXT_MAX) return text;
    // text[end] is the first byte to be dropped. If it continues a UTF-8 character, the cut moves
    // back to that character's first byte: for a three-byte character starting at 8192, end goes
    // from 8193 to 8192 and the whole character is left out.
    size_t end = DIALOG_TEXT_MAX;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

int32_t NextId() { return g_hooks.nextId ? g_hooks.nextId() : g_idCounter++; }

// Returns null once a request has been delivered, because the pump takes it out of the queue
// before its event.
DialogRequest* Find(int32_t id) {
    for (auto& r : g_pending)
        if (r->id == id) return r.get();
    return nullptr;
}

void ShowFront() {
    if (g_frontShown || g_pending.empty()) return;
    // Set before the provider is called. If the provider answers and the pump runs inside that
    // call, the pump clears the flag, and setting it afterwards would block the next dialog.
    g_frontShown = true;
    // A copy: the provider may answer at once, and the answer may be pumped before it returns.
    const DialogRequest request = *g_pending.front();
    Dialog_Provider().ShowAsync(request);
}

int32_t Queue(DialogKind kind, const std::string& t1, const std::string& t2, const std::string& t3) {
    auto r = std::make_unique<DialogRequest>();
    r->id = NextId();
    r->kind = kind;
    r->text1 = Fit(t1);
    r->text2 = Fit(t2);
    r->text3 = Fit(t3);
    // Read before the move below empties r, and kept because the request may already be delivered
    // and destroyed when ShowFront returns.
    const int32_t id = r->id;
    g_pending.push_back(std::move(r));
    ShowFront();
    return id;
}

int32_t DialogEventMap(const DialogRequest& r) {
    switch (r.kind) {
        case DIALOG_INPUT:
        case DIALOG_QUESTION: {
            // The result stays text while value is its leading number: "12abc" gives 12, and a
            // cancelled input, whose answer is empty, gives 0.
            const DsMapPair pairs[] = {{"id", double(r.id), nullptr},
                                       {"result", 0, r.answer.c_str()},
                                       {"value", Dialog_LeadingNumber(r.answer.c_str()), nullptr},
                                       {"status", double(r.status), nullptr}};
            return DsMap_CreateFromPairs(4, pairs);
        }
        case DIALOG_MESSAGE: {
            const DsMapPair pairs[] = {{"id", double(r.id), nullptr}, {"status", double(r.status), nullptr}};
            return DsMap_CreateFromPairs(2, pairs);
        }
        case DIALOG_LOGIN: {
            // With the answer "ann#a#b" and a user length of 3, the user is "ann" and the password
            // starts at index 4, "a#b". A length of 0 leaves both empty.
            const std::string user = r.answer.substr(0, size_t(r.userLength));
            const std::string password =
                r.userLength > 0 && size_t(r.userLength) < r.answer.size() ? r.answer.substr(size_t(r.userLength) + 1) : "";
            const DsMapPair pairs[] = {{"id", double(r.id), nullptr},
                                       {"username", 0, user.c_str()},
                                       {"password", 0, password.c_str()},
                                       {"status", double(r.status), nullptr}};
            return DsMap_CreateFromPairs(4, pairs);
        }
    }
    return -1;
}

// The map goes after the event unless the event's script destroyed it first (a map the script
// made then may have its index).
void RaiseThroughWorld(int32_t sub, int32_t map) {
    // Taken before the event runs, while the index still surely names this map.
    const DsMapHandle made = DsMap_Handle(map);
    // An event can be raised inside another one; restoring the old value gives the outer event its
    // own map back.
    const int32_t saved = g_AsyncLoadMap;
    g_AsyncLoadMap = map;
    Run_AsyncEvent(sub);
    g_AsyncLoadMap = saved;
    DsMap_DestroyIfStands(made);
}

}  // namespace

// ----- providers -----

void IDialogProvider::ShowAsync(const DialogRequest& r) {
    // The modal call blocks and the answer is recorded before this returns, but the script's event
    // still waits for the pump.
    switch (r.kind) {
        case DIALOG_INPUT: {
            std::string answer;
            const bool ok = Input(r.text1, r.text2, r.text3, &answer);
            Dialog_Answer(r.id, ok ? 1 : 0, ok ? answer : "");
            break;
        }
        case DIALOG_QUESTION: {
            const bool yes = Question(r.text1, r.text2);
            Dialog_Answer(r.id, yes ? 1 : 0, yes ? "1" : "");
            break;
        }
        case DIALOG_MESSAGE:
            Message(r.text1, r.text2);
            Dialog_Answer(r.id, 1, "OK");
            break;
        case DIALOG_LOGIN: {
            std::string user, password;
            const bool ok = Login(r.text1, r.text2, &user, &password);
            Dialog_AnswerLogin(r.id, ok, user, password);
            break;
        }
    }
}

bool HeadlessDialogProvider::Question(const std::string& caption, const std::string& text) {
    MainConsole->Output("%s: question \"%s\" answered Yes (%s)\n", caption.c_str(), text.c_str(), WhyNoDialog());
    // Counts as Yes, so a script that asks before going on does go on.
    return true;
}

bool HeadlessDialogProvider::Input(const std::string& caption, const std::string& prompt, const std::string& def,
                                   std::string* answer) {
    MainConsole->Output("%s: input \"%s\" answered \"%s\" (%s)\n", caption.c_str(), prompt.c_str(), def.c_str(),
                        WhyNoDialog());
    *answer = def;
    // Reports an accepted input even when the default is empty; it is not a cancel.
    return true;
}

bool HeadlessDialogProvider::Login(const std::string& user, const std::string& password, std::string* userOut,
                                   std::string* passwordOut) {
    // Only the user name is printed; the password is handed back without appearing on the console.
    MainConsole->Output("login answered with the default user \"%s\" (%s)\n", user.c_str(), WhyNoDialog());
    *userOut = user;
    *passwordOut = password;
    return true;
}

void HeadlessDialogProvider::Message(const std::string& caption, const std::string& text) {
    MainConsole->Output("%s: %s\n", caption.c_str(), text.c_str());
}

bool HeadlessDialogProvider::PickFile(bool save, const std::string&, const std::string&, const std::string&,
                                      const std::string& title, std::string*) {
    MainConsole->Output("%s file picker \"%s\" cancelled (%s)\n", save ? "save" : "open", title.c_str(), WhyNoDialog());
    // The output string is left untouched and the callers treat this as a cancel.
    return false;
}

// ----- set-up -----

void Dialog_Init() {
    // Must come before the provider is cleared, or the call would reach the headless provider and
    // leave the real dialog running.
    Dialog_Provider().EndAsync();
    // Requests still waiting are dropped without an event.
    g_pending.clear();
    g_frontShown = false;
    g_provider = nullptr;
    g_hooks = {};
    g_idCounter = 0;
}

void Dialog_Shutdown() { Dialog_Init(); }

// The pointer is kept, not owned, so the provider must outlive its use here. Null selects the
// headless one. Polling and ending go to whichever provider is set at that moment, so change it
// while no dialog is up.
void Dialog_SetProvider(IDialogProvider* provider) { g_provider = provider; }
IDialogProvider& Dialog_Provider() { return g_provider ? *g_provider : g_headless; }
void Dialog_SetHooks(const DialogHooks& hooks) { g_hooks = hooks; }
// Null is stored as an empty caption. Dialog_Init does not clear this.
void Dialog_SetCaption(const char* caption) { g_caption = caption ? caption : ""; }
const std::string& Dialog_Caption() { return g_caption; }

// ----- modal -----

bool InputQuery(const std::string& caption, const std::string& prompt, const std::string& def, std::string* answer) {
    // A separate string keeps the caller's answer unchanged when the dialog is cancelled.
    std::string typed;
    if (!Dialog_Provider().Input(caption, prompt, Fit(def), &typed)) return false;
    *answer = Fit(typed);
    return true;
}

bool QuestionDialog(const std::string& caption, const std::string& text) {
    const bool yes = Dialog_Provider().Question(caption, text);
    MainConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

bool FileDialog_Open(const std::string& filter, const std::string& name, const std::string& folder,
                     const std::string& title, std::string* chosen) {
    // An accepted dialog with an empty path is treated as cancelled, so an empty name is not added
    // to the list.
    if (!Dialog_Provider().PickFile(false, filter, name, folder, title, chosen) || chosen->empty()) return false;
    FileWhitelist_Add(FILE_WHITELIST_READ, chosen->c_str());
    return true;
}

bool FileDialog_Save(const std::string& filter, const std::string& name, const std::string& folder,
                     const std::string& title, std::string* chosen) {
    if (!Dialog_Provider().PickFile(true, filter, name, folder, title, chosen) || chosen->empty()) return false;
    // Saving adds the path to the write list only; opening adds it to the read list only.
    FileWhitelist_Add(FILE_WHITELIST_WRITE, chosen->c_str());
    return true;
}

// ----- asynchronous -----

int32_t DialogAsync_InputQuery(const std::string& caption, const std::string& prompt, const std::string& def) {
    // The order of the texts is a contract with the code that shows the request: caption, prompt
    // and default here, but user and password for a login.
    return Queue(DIALOG_INPUT, caption, prompt, def);
}
int32_t DialogAsync_Question(const std::string& caption, const std::string& text) {
    return Queue(DIALOG_QUESTION, caption, text, "");
}
int32_t DialogAsync_Message(const std::string& caption, const std::string& text) {
    return Queue(DIALOG_MESSAGE, caption, text, "");
}
int32_t DialogAsync_Login(const std::string& user, const std::string& password) {
    return Queue(DIALOG_LOGIN, user, password, "");
}

void Dialog_Answer(int32_t id, int32_t status, const std::string& text) {
    DialogRequest* r = Find(id);
    // The first answer wins; a repeated one, or one for a request already delivered, is ignored.
    if (!r || r->answered) return;
    r->answered = true;
    r->status = status;
    r->answer = Fit(text);
}

void Dialog_AnswerLogin(int32_t id, bool ok, const std::string& user, const std::string& password) {
    DialogRequest* r = Find(id);
    if (!r || r->answered) return;
    r->answered = true;
    if (!ok) {
        r->status = 0;
        r->userLength = 0;
        r->answer.clear();
        return;
    }
    // The whole answer is kept (the password may hold "#"): the user name's length splits it.
    const std::string u = Fit(user);
    // For "ann" and "a#b" this stores "ann#a#b" with length 3 and status 4. Only the user name is
    // cut to the buffer size. An empty user name gives status 0, like a cancel.
    r->answer = u + "#" + password;
    r->userLength = int32_t(u.size());
    r->status = u.empty() ? 0 : r->userLength + 1;
}

void Dialog_Pump() {
    // Polled only while a dialog is up; the answer it records can be delivered by the loop in the
    // same call.
    if (g_frontShown) Dialog_Provider().PollAsync();
    // Only the dialog on screen can be answered; each delivery shows the next one, which a
    // provider answering at once may have answered already.
    while (!g_pending.empty() && g_pending.front()->answered) {
        // Moved out of the queue before the event, whose script may queue dialogs or pump again; r
        // keeps the request alive meanwhile.
        std::unique_ptr<DialogRequest> r = std::move(g_pending.front());
        g_pending.pop_front();
        g_frontShown = false;
        const int32_t map = DialogEventMap(*r);
        // A hook receives the map and this code does not destroy it afterwards; RaiseThroughWorld
        // does its own clean-up.
        if (g_hooks.raiseEvent)
            g_hooks.raiseEvent(ASYNC_EVENT_DIALOG, map);
        else
            RaiseThroughWorld(ASYNC_EVENT_DIALOG, map);
        // Does nothing if the event's script queued a dialog, since Queue has then already shown
        // the front.
        ShowFront();
    }
}

// Includes the dialog on screen and an answered one not yet delivered.
int32_t Dialog_PendingCount() { return int32_t(g_pending.size()); }

double Dialog_LeadingNumber(const char* text) {
    if (!text) return 0;
    // The longest leading [spaces][sign]digits[.digits][e[sign]digits], read in the C locale;
    // hex forms, "inf" and "nan" are not decimal numbers here.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool any = p > digits;
    if (*p == '.') {
        const char* frac = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        // A point with no digit on either side, as in "." or "-.", is no number; "5." and ".5"
        // both pass.
        if (p == frac && !any) return 0;
        any = any || p > frac;
    }
    if (!any) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // The exponent is taken only if a digit follows: "1.5e2x" gives 150, while "2e" and "2e+"
        // give 2.
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            p = e;
        }
    }
    // Copying just the scanned part stops strtod from reading further: "0x10" is cut to "0" and
    // gives 0, not 16.
    const std::string number(start, p);
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // Changes the locale of this thread alone. Under a locale with a decimal comma, strtod would
    // stop at the point and read "1.5" as 1.
    const locale_t old = uselocale(c);
    const double v = std::strtod(number.c_str(), nullptr);
    uselocale(old);
    return v;
}
