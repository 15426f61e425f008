// command_line.h - the runner's command line: the tokeniser, the options in their fixed compare
// order, the settings they leave for the run, and the parameter list scripts read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Settings made by the command line. Parsing resets the first group; the others keep the value an
// earlier pass of the restart loop gave them until an option replaces it. The switches that the
// header and options.ini also read (-debug, -trace, -inawindow, -steam, -audiodebug, -sleepmargin,
// -multivb, -novb, -manualvsync) go to g_RunOptions.
struct RunnerOptions {
    // Reset by every parse (with debug mode, the overlay flags and -inawindow of g_RunOptions).
    bool externalCallsAllowed = true;  // -ext clears it
    bool recording = false;
    bool playback = false;
    bool codeExecution = true;         // -oldexec clears it
    bool audio = true;                 // -noaudio clears it
    bool debugIgnored = false;         // -debug came after the game file was known
    std::string debugBlockedBy;        // that game file
    bool debugBlockedByGameOption = false;  // it came from an earlier -game (else data.win beside the runner)
    std::vector<std::string> unknownOptions;  // tokens that matched no option, in order
    // Kept from pass to pass.
    bool vmTrace = false;
    bool noErrors = false;
    bool software = false;
    bool intel = false, intelSecond = false;
    bool networkDebug = false;
    bool vanillaGfx = false;
    bool headless = false;
    bool compressTextures = false;
    bool noDirectInput = false;
    int32_t sleepMargin = 0;           // given when g_RunOptions.sleepMarginFromCommandLine
    std::string exitFile;              // -exit; empty for none
    bool exitGiven = false;
    std::string directory;             // -dir
    std::string jxDebugPath;           // -jxdebugpath
    std::string inputFile;             // -record / -playback share it
    std::string outputFile;            // -output
    std::string debugOutputFile;       // -debugoutput
    bool debugOutputGiven = false;
    std::string profileDumpFile;       // -profiledump, first value
    double profileDumpInterval = 0;    // -profiledump, second value (seconds)
    std::string launcherText;          // the text of a "zpplayer:" token
};
extern RunnerOptions g_RunnerOptions;

// The game file the options name. `gameFile` holds the current value (empty: none known) on
// entry; -game replaces it.
struct CommandLineGame {
    std::string file;
    bool known = false;
    bool fromGameOption = false;  // named by -game in this parse
};

// The longest token kept (longer ones are cut) and the room of the parameter list (later
// tokens are still read as options but not listed).
constexpr size_t COMMAND_LINE_TOKEN_MAX = 4095;
constexpr int32_t COMMAND_LINE_PARAMETER_MAX = 100;

// Reads the token that starts at or after `position` in `line`; answers the position after it
// and stores the token in `token` (false when only blanks were left).
bool CommandLine_NextToken(const std::string& line, size_t* position, std::string* token);
// The whole line as tokens.
std::vector<std::string> CommandLine_Tokenise(const std::string& line);

// Resets the per-parse settings, empties the parameter list and reads the tokens in order (the
// first is the program path). `game` is the game file known before parsing; -game replaces it.
void CommandLine_Parse(const std::vector<std::string>& tokens, CommandLineGame* game);
// Puts every setting back to its start value and empties the parameter list (process start, tests).
void CommandLine_Reset();

// The parameter list for `parameter_count` and `parameter_string`.
int32_t CommandLine_ParameterCount();
// Token n, or the empty text outside 0..count-1.
const char* CommandLine_ParameterString(int32_t n);

// The options with a line on each, for -help.
std::string CommandLine_Help(const std::string& program);
// Whether an option anywhere on the line asks for the help text (-help or --help; an option's value
// does not count): the run then prints it and ends at once.
bool CommandLine_AsksForHelp(const std::vector<std::string>& tokens);
