// command_line.cpp - tokenising the command line and reading its options in their fixed order.
#include "datafile/command_line.h"

#include <cstdint>
#include <cstring>

#include "data/file/run_options.h"
#include "runtime/support/c_locale.h"

RunnerOptions g_RunnerOptions;

namespace {

std::vector<std::string> g_parameters;

// Outside quotes every byte that is 32 or below as a signed 8-bit number separates tokens, so
// control characters, the space and the bytes from 0x80 up all count as blanks.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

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
    if (!(value > 0)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

using OptionFn = void (*)(Reader& r, CommandLineGame* game);
struct Option {
    const char* name;
    OptionFn apply;
};

// The options in their compare order; the first exact match applies.
const Option kOptions[] = {
    {"-debug",
     [](Reader&, CommandLineGame* game) {
         // Only before a game file is known: a packaged game cannot be switched into debug mode.
         if (game->known) return;
         g_RunOptions.debugMode = true;
         g_RunOptions.debugOverlayFlags = 2;
     }},
    {"-trace", [](Reader&, CommandLineGame*) { g_RunOptions.trace = true; }},
    {"-vmtrace", [](Reader&, CommandLineGame*) { g_RunnerOptions.vmTrace = true; }},
    {"-ext", [](Reader&, CommandLineGame*) { g_RunnerOptions.externalCallsAllowed = false; }},
    {"-noerrors", [](Reader&, CommandLineGame*) { g_RunnerOptions.noErrors = true; }},
    {"-oldexec", [](Reader&, CommandLineGame*) { g_RunnerOptions.codeExecution = false; }},
    {"-noaudio", [](Reader&, CommandLineGame*) { g_RunnerOptions.audio = false; }},
    {"-inawindow", [](Reader&, CommandLineGame*) { g_RunOptions.inAWindow = true; }},
    {"-game",
     [](Reader& r, CommandLineGame* game) {
         game->file = r.Value();
         game->known = true;
     }},
    {"-exit",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.exitFile = r.Value();
         g_RunnerOptions.exitGiven = true;
     }},
    {"-dir", [](Reader& r, CommandLineGame*) { g_RunnerOptions.directory = r.Value(); }},
    {"-jxdebugpath", [](Reader& r, CommandLineGame*) { g_RunnerOptions.jxDebugPath = r.Value(); }},
    {"-record",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.recording = true;
         g_RunnerOptions.inputFile = r.Value();
     }},
    {"-steam", [](Reader&, CommandLineGame*) { g_RunOptions.steam = true; }},
    {"-software", [](Reader&, CommandLineGame*) { g_RunnerOptions.software = true; }},
    {"-intel",
     [](Reader&, CommandLineGame*) {
         g_RunnerOptions.intel = true;
         g_RunnerOptions.intelSecond = true;
     }},
    {"-audiodebug", [](Reader&, CommandLineGame*) { g_RunOptions.debugOverlayFlags |= 0x10; }},
    {"-networkdebug", [](Reader&, CommandLineGame*) { g_RunnerOptions.networkDebug = true; }},
    {"-vanillaGFX", [](Reader&, CommandLineGame*) { g_RunnerOptions.vanillaGfx = true; }},
    {"-playback",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.playback = true;
         g_RunnerOptions.inputFile = r.Value();
     }},
    {"-output", [](Reader& r, CommandLineGame*) { g_RunnerOptions.outputFile = r.Value(); }},
    {"-debugoutput",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.debugOutputFile = r.Value();
         g_RunnerOptions.debugOutputGiven = true;
     }},
    {"-headless", [](Reader&, CommandLineGame*) { g_RunnerOptions.headless = true; }},
    {"-profiledump",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.profileDumpFile = r.Value();
         g_RunnerOptions.profileDumpInterval = Decimal(r.Value());
     }},
    {"zpplayer:", nullptr},  // matched by its first 9 characters, see LauncherText
    {"-sleepmargin",
     [](Reader& r, CommandLineGame*) {
         g_RunnerOptions.sleepMargin = Milliseconds(Decimal(r.Value()));
         g_RunOptions.sleepMarginFromCommandLine = true;
     }},
    {"-multivb",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.vertexBufferMethod = 1;
         g_RunOptions.vertexBufferFromCommandLine = true;
     }},
    {"-novb",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.vertexBufferMethod = 2;
         g_RunOptions.vertexBufferFromCommandLine = true;
     }},
    {"-compresstextures", [](Reader&, CommandLineGame*) { g_RunnerOptions.compressTextures = true; }},
    {"-manualvsync",
     [](Reader&, CommandLineGame*) {
         g_RunOptions.alternateSync = true;
         g_RunOptions.alternateSyncFromCommandLine = true;
     }},
    {"-nodirectinput", [](Reader&, CommandLineGame*) { g_RunnerOptions.noDirectInput = true; }},
};

// The launcher text: what follows "zpplayer://" or "zpplayer:", without a final '/'.
void LauncherText(const std::string& token) {
    const size_t skip = token.compare(0, 11, "zpplayer://") == 0 ? 11 : 9;
    std::string text = token.substr(skip);
    if (!text.empty() && text.back() == '/') text.pop_back();
    g_RunnerOptions.launcherText = text;
}

void Record(const std::string& token) {
    if (static_cast<int32_t>(g_parameters.size()) < COMMAND_LINE_PARAMETER_MAX) g_parameters.push_back(token);
}

}  // namespace

bool CommandLine_NextToken(const std::string& line, size_t* position, std::string* token) {
    token->clear();
    size_t p = *position;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p >= line.size()) {
        *position = line.size();
        return false;
    }
    bool quoted = false;
    for (; p < line.size(); ++p) {
        const char c = line[p];
        if (!quoted && IsBlank(c)) break;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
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
    g_RunOptions.debugMode = false;
    o.externalCallsAllowed = true;
    o.recording = o.playback = false;
    o.codeExecution = true;
    o.audio = true;
    g_RunOptions.inAWindow = false;
    g_RunOptions.debugOverlayFlags = 0;
    g_parameters.clear();
    if (tokens.empty()) return;
    Record(tokens[0].substr(0, COMMAND_LINE_TOKEN_MAX));
    Reader reader{tokens};
    while (!reader.AtEnd()) {
        const size_t first = reader.next;
        std::string token = reader.tokens[reader.next++].substr(0, COMMAND_LINE_TOKEN_MAX);
        if (token.compare(0, 9, "zpplayer:") == 0) {
            LauncherText(token);
        } else {
            for (const Option& option : kOptions)
                if (option.apply && token == option.name) {
                    option.apply(reader, game);
                    break;
                }
        }
        for (size_t i = first; i < reader.next; ++i) Record(reader.tokens[i].substr(0, COMMAND_LINE_TOKEN_MAX));
    }
}

void CommandLine_Reset() {
    g_RunnerOptions = RunnerOptions{};
    RunOptions_Reset();
    g_parameters.clear();
    g_parameters.shrink_to_fit();
}

int32_t CommandLine_ParameterCount() { return static_cast<int32_t>(g_parameters.size()); }

const char* CommandLine_ParameterString(int32_t n) {
    return n >= 0 && n < CommandLine_ParameterCount() ? g_parameters[n].c_str() : "";
}
