// error_dialog.cpp - the error dialog: its text and the choice between the remote debugger and
// the modal error form.
#include <string>

#include "runtime/support/error.h"

std::string Error_DialogText(const char* text) {
    // Built in a growable string: tabs widen the text and the message can carry script words.
    std::string out = "\r\n";
    out.append(43, '_');
    out += "\r\n";
    std::string line;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            // A CR LF or LF CR pair, or two breaks in a row, make one line end.
            if (p[1] == '\r' || p[1] == '\n') ++p;
        } else if (c == '\t') {
            line += "       ";
        } else {
            line += c;
        }
    }
    out += line;
    return out;
}

bool Error_ShowDialog(const char* text, bool ignoreAllowed) {
    std::string dialog = Error_DialogText(text);
    if (g_ErrorHooks.debugIsConnected && g_ErrorHooks.debugIsConnected()) {
        // The debugger shows the error while it holds the game; the game then goes on.
        if (g_ErrorHooks.debugSetPendingErrorText) g_ErrorHooks.debugSetPendingErrorText(dialog.c_str());
        if (g_ErrorHooks.debugWaitWhilePaused) g_ErrorHooks.debugWaitWhilePaused();
        if (g_ErrorHooks.debugSetPendingErrorText) g_ErrorHooks.debugSetPendingErrorText(nullptr);
        return false;
    }
    if (!g_ErrorHooks.showErrorForm) return false;  // no display: the console line is all there is
    return g_ErrorHooks.showErrorForm(dialog.c_str(), ignoreAllowed) == 1;
}
