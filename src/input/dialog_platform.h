// dialog_platform.h - the platform's dialog provider: message boxes for messages and questions;
// text input, login and file pickers through a desktop helper program when one is installed,
// else the default answer and a console line. Implemented in desktop_dialogs.cpp.
#pragma once

class IDialogProvider;

// The provider of a run with a display (one object for the process).
IDialogProvider* PlatformDialogs_Provider();
