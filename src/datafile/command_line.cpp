// command_line.cpp - tokenising the command line and reading its options in their fixed order.
#include "datafile/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/file/run_options.h"
#include "runtime/support/c_locale.h"

// Splits a command line into tokens and applies them from left to right to g_RunnerOptions,
// g_RunOptions and the caller's CommandLineGame. The parse loop sends launcher text to its own
// reader and other tokens to the option table, whose functions pull their values through the same
// Reader, so a value is not mistaken for an option. The tokens read are also kept, up to a limit,
// as the program's parameters. The table serves the help text and the search for a help request
// too, so one entry drives all three.
RunnerOptions g_RunnerOptions;

namespace {

// Holds the program path first, then options and their values in the order given. Parsing and
// resetting both empty it, which ends the life of pointers handed out by
// CommandLine_ParameterString.
std::vector<std::string> g_parameters;

// Outside quotes every byte that is 32 or below as a signed 8-bit number separates tokens, so
// control characters, the space and the bytes from 0x80 up all count as blanks.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Keeps a reference, so the token vector must outlive the reader. The parse loop and the option
// functions share `next`: taking a value also moves the loop past it.
struct Reader {
    const std::vector<std::string>& tokens;
    size_t next = 1;  // token 0 is the program path
    bool AtEnd() const { return next >= tokens.size(); }
    // An option's value: the next token, or the empty text once the line has ended.
    std::string Value() { return AtEnd() ? std::string() : tokens[next++]; }
};

double Decimal(const std::string& text) { return CLocale_StrToD(text.c_str(), nullptr); }

// Milliseconds as a whole number: negative and unreadable values count as 0 (as options.ini's
// "SleepMargin" does), values past the int range stop at its top.
int32_t Milliseconds(double value) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0)) return 0;
    // The range is checked before the cast, since converting a double outside the int range is
    // undefined. Within it the fraction is dropped: 12.7 becomes 12.
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

using OptionFn = void (*)(Reader& r, CommandLineGame* game);
// The words in `value` must match the number of values `apply` reads, because ValueCount counts
// them to step over an option. An entry with a null `apply` appears in the help text but is never
// matched by name.
struct Option {
    const char* name;
    const char* value;  // what the option reads after it, for the help text ("" for none)
    const char* help;
    OptionFn apply;
};

// The options in their compare order; the first exact match applies.
const Option kOptions[] = {
    {"-debug", "", "debug mode and its overlay; ignored once a game file is known (data.win beside the runner, or an earlier -game)",
     [](Reader&, CommandLineGame* game) {
         // Only before a game file is known: a packaged game cannot be switched into debug mode.
         if (game->known) {
             // The refusal is noted together with the file known at this moment, as a later -game
             // may still change game->file.
             g_RunnerOptions.debugIgnored = true;
             g_RunnerOptions.debugBlockedBy = game->file;
             g_RunnerOptions.debugBlockedByGameOption = game->fromGameOption;
             return;
         }
         g_RunOptions.debugMode = true;
         g_RunOptions.debugOverlayFlags = 2;
     }},
    {"-trace", "", "the interpreter's trace output", [](Reader&, CommandLineGame*) { g_RunOptions.trace = true; }},
    {"-vmtrace", "", "the interpreter's instruction trace", [](Reader&, CommandLineGame*) { g_RunnerOptions.vmTrace = true; }},
    {"-ext", "", "calls of extension functions do nothing", [](Reader&, CommandLineGame*) { g_RunnerOptions.externalCallsAllowed = false; }},
    {"-noerrors", "", "no error dialog for runtime errors until the data file is read: its options switch the dialog back on (-headless keeps it off)",
     [](Reader&, CommandLineGame*) { g_RunnerOptions.noErrors = true; }},
    {"-oldexec", "", "code execution off", [](Reader&, CommandLineGame*) { g_RunnerOptions.codeExecution = false; }},
    {"-noaudio", "", "audio off", [](Reader&, CommandLineGame*) { g_RunnerOptions.audio = false; }},
    {"-inawindow", "", "in a window, never full screen", [](Reader&, CommandLineGame*) { g_RunOptions.inAWindow = true; }},
    {"-game", "file", "the game's data file (default: the one beside the runner)",
     [](Reader& r, CommandLineGame* game) {
         game->file = r.Value();
         // From here on a -debug further along the line is ignored, while one that was already
         // accepted stays in force. A second -game replaces the file of the first.
         game->known = true;
         game->fromGameOption = true;
     }},
    {"-exit", "file", "the game file to return to when this run ends",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.exitFile = r.Value();
         g_RunnerOptions.exitGiven = true;
     }},
    {"-dir", "folder", "stored only", [](Reader& r, CommandLineGame*) { g_RunnerOptions.directory = r.Value(); }},
    {"-jxdebugpath", "path", "stored only", [](Reader& r, CommandLineGame*) { g_RunnerOptions.jxDebugPath = r.Value(); }},
    {"-record", "file", "records the input into the file",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.recording = true;
         g_RunnerOptions.inputFile = r.Value();
     }},
    {"-steam", "", "sandbox: no external-call built-ins", [](Reader&, CommandLineGame*) { g_RunOptions.steam = true; }},
    {"-software", "", "stored only", [](Reader&, CommandLineGame*) { g_RunnerOptions.software = true; }},
    {"-intel", "", "stored only",
     [](Reader&, CommandLineGame*) {
         g_RunnerOptions.intel = true;
         g_RunnerOptions.intelSecond = true;
     }},
    {"-audiodebug", "", "audio debug output and overlay", [](Reader&, CommandLineGame*) { g_RunOptions.debugOverlayFlags |= 0x10; }},
    {"-networkdebug", "", "network packet debug output", [](Reader&, CommandLineGame*) { g_RunnerOptions.networkDebug = true; }},
    {"-vanillaGFX", "", "stored only", [](Reader&, CommandLineGame*) { g_RunnerOptions.vanillaGfx = true; }},
    {"-playback", "file", "plays the input recorded in the file",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.playback = true;
         // Shares inputFile with -record, so when both are given the later one decides the file,
         // though both flags stay set.
         g_RunnerOptions.inputFile = r.Value();
     }},
    {"-output", "file", "appends the main console (show_debug_message, the game's traces) to the file", [](Reader& r, CommandLineGame*) { g_RunnerOptions.outputFile = r.Value(); }},
    {"-debugoutput", "file", "appends the start-up log and the debug console (runtime and loader messages) to the file",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.debugOutputFile = r.Value();
         g_RunnerOptions.debugOutputGiven = true;
     }},
    {"-headless", "", "no dialogs; the run ends after the creation code of the first room entered", [](Reader&, CommandLineGame*) { g_RunnerOptions.headless = true; }},
    {"-profiledump", "file seconds", "writes the profile to the file every so many seconds",
     [](Reader& r, CommandLineGame*) {
         // The two values must be taken in this order, file first and seconds second, as each read
         // moves the reader on by one token.
         g_RunnerOptions.profileDumpFile = r.Value();
         g_RunnerOptions.profileDumpInterval = Decimal(r.Value());
     }},
    {"zpplayer:", "text", "launcher text for the game (zpplayer://text)", nullptr},  // matched by its first 9 characters, see LauncherText
    {"-sleepmargin", "ms", "the frame wait's sleep margin",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.sleepMargin = Milliseconds(Decimal(r.Value()));
         g_RunOptions.sleepMarginFromCommandLine = true;
     }},
    {"-multivb", "", "vertex-buffer method 1",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.vertexBufferMethod = 1;
         g_RunOptions.vertexBufferFromCommandLine = true;
     }},
    {"-novb", "", "vertex-buffer method 2",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.vertexBufferMethod = 2;
         g_RunOptions.vertexBufferFromCommandLine = true;
     }},
    {"-compresstextures", "", "stored only", [](Reader&, CommandLineGame*) { g_RunnerOptions.compressTextures = true; }},
    {"-manualvsync", "", "the alternate sync method",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.alternateSync = true;
         g_RunOptions.alternateSyncFromCommandLine = true;
     }},
    {"-nodirectinput", "", "no DirectInput gamepads", [](Reader&, CommandLineGame*) { g_RunnerOptions.noDirectInput = true; }},
};

// The launcher text: what follows "zpplayer://" or "zpplayer:", without a final '/'.
void LauncherText(const std::string& token) {
    const size_t skip = token.compare(0, 11, "zpplayer://") == 0 ? 11 : 9;
    std::string text = token.substr(skip);
    // Only one slash goes: "play/" becomes "play", and "play//" becomes "play/".
    if (!text.empty() && text.back() == '/') text.pop_back();
    g_RunnerOptions.launcherText = text;
}

// Applies the first option the token names; false when it names none.
bool ApplyOption(const std::string& token, Reader& reader, CommandLineGame* game) {
    for (const Option& option : kOptions)
        if (option.apply && token == option.name) {
            // The function may advance the reader past the option's values, which the parse loop
            // relies on when it records them.
            option.apply(reader, game);
            return true;
        }
    return false;
}

void Record(const std::string& token) {
    // Tokens past the limit are not recorded, but the parse loop still applies them as options.
    if (static_cast<int32_t>(g_parameters.size()) < COMMAND_LINE_PARAMETER_MAX) g_parameters.push_back(token);
}

}  // namespace

bool CommandLine_NextToken(const std::string& line, size_t* position, std::string* token) {
    token->clear();
    size_t p = *position;
    while (p < line.size() && IsBlank(line[p])) ++p;
    // Only blanks were left, so there is no token. An empty pair of quotes does not end up here:
    // it gives an empty token and true.
    if (p >= line.size()) {
        *position = line.size();
        return false;
    }
    bool quoted = false;
    for (; p < line.size(); ++p) {
        const char c = line[p];
        // The position stays on the blank, which the next call skips.
        if (!quoted && IsBlank(c)) break;
        // Quotes toggle blank handling and are dropped themselves, even inside a token: a"b c"d
        // gives the one token ab cd. An unclosed quote runs to the end of the line.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Surplus characters are dropped while the scan goes on, so the tail of an overlong token
        // does not turn into a token of its own.
        if (token->size() < COMMAND_LINE_TOKEN_MAX) token->push_back(c);
    }
    *position = p;
    return true;
}

std::vector<std::string> CommandLine_Tokenise(const std::string& line) {
    std::vector<std::string> tokens;
    size_t position = 0;
    std::string token;
    while (CommandLine_NextToken(line, &position, &token)) tokens.push_back(token);
    return tokens;
}

void CommandLine_Parse(const std::vector<std::string>& tokens, CommandLineGame* game) {
    RunnerOptions& o = g_RunnerOptions;
    // Only the fields listed here return to their starting values. Others, such as headless or
    // launcherText, keep what an earlier parse stored until CommandLine_Reset.
    g_RunOptions.debugMode = false;
    o.externalCallsAllowed = true;
    o.recording = o.playback = false;
    o.codeExecution = true;
    o.audio = true;
    g_RunOptions.inAWindow = false;
    g_RunOptions.debugOverlayFlags = 0;
    o.debugIgnored = false;
    o.debugBlockedBy.clear();
    o.debugBlockedByGameOption = false;
    o.unknownOptions.clear();
    g_parameters.clear();
    // Without tokens the starting values above still hold and the parameter list is empty.
    if (tokens.empty()) return;
    Record(tokens[0].substr(0, COMMAND_LINE_TOKEN_MAX));
    Reader reader{tokens};
    while (!reader.AtEnd()) {
        const size_t first = reader.next;
        // The vector may come from elsewhere than the tokeniser, so the length limit is applied
        // again before matching.
        std::string token = reader.tokens[reader.next++].substr(0, COMMAND_LINE_TOKEN_MAX);
        if (token.compare(0, 9, "zpplayer:") == 0) {
            LauncherText(token);
        } else if (!ApplyOption(token, reader, game) && !token.empty()) {
            o.unknownOptions.push_back(token);
        }
        // Covers the option and whatever values it consumed: for "-game a.win" at token 1, `next`
        // has moved from 1 to 3, so tokens 1 and 2 are recorded.
        for (size_t i = first; i < reader.next; ++i) Record(reader.tokens[i].substr(0, COMMAND_LINE_TOKEN_MAX));
    }
}

void CommandLine_Reset() {
    // Assigning a fresh object restores every field, including those CommandLine_Parse leaves
    // alone.
    g_RunnerOptions = RunnerOptions{};
    RunOptions_Reset();
    g_parameters.clear();
    g_parameters.shrink_to_fit();
}

int32_t CommandLine_ParameterCount() { return static_cast<int32_t>(g_parameters.size()); }

const char* CommandLine_ParameterString(int32_t n) {
    // An index out of range gives the empty text, never null. Index 0 is the program path.
    return n >= 0 && n < CommandLine_ParameterCount() ? g_parameters[n].c_str() : "";
}

std::string CommandLine_Help(const std::string& program) {
    std::string text = "usage: " + program + " [option...]\n"
                       "Plays the game in the data file named by -game, or else in the one beside the program\n"
                       "(data.win; runner-bytecode takes its bytecode twin data-bytecode.win first). Close the\n"
                       "window to quit. Options:\n";
    for (const Option& option : kOptions) {
        std::string left = std::string("  ") + option.name + (option.value[0] ? std::string(" ") + option.value : "");
        // Pads to column 28 but keeps at least one blank before the help text: "  -profiledump
        // file seconds" has 27 characters and gets exactly one.
        left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
        text += left + option.help + "\n";
    }
    std::string help = "  -help, --help";
    help.resize(28, ' ');
    text += help + "this text\n";
    return text;
}

namespace {

// How many tokens after it an option reads as its values (0 for a token that names none).
size_t ValueCount(const std::string& token) {
    for (const Option& option : kOptions)
        if (option.apply && token == option.name) {
            if (!option.value[0]) return 0;
            // Words are separated by single spaces, so "file" gives 1 and "file seconds" gives 2.
            return size_t(1 + std::count(option.value, option.value + std::strlen(option.value), ' '));
        }
    return 0;
}

}  // namespace

// Changes no state, so it can run before the parse. For "-game --help" the index goes from 1 to 3
// and the file name is never tested.
bool CommandLine_AsksForHelp(const std::vector<std::string>& tokens) {
    // An option's value is not an option: -game --help names a file.
    for (size_t i = 1; i < tokens.size(); i += 1 + ValueCount(tokens[i]))
        if (tokens[i] == "-help" || tokens[i] == "--help") return true;
    return false;
}
