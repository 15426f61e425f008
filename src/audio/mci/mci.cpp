// mci.cpp - the command-string interpreter: words (a quoted word may hold blanks), the verb, the
// device or alias, then keywords. Files are opened by the backend as data only; a command string
// never reaches a shell, and every failure answers an error code with its text.
#include "audio/mci/mci.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "audio/mci/mci_mp3_media.h"

namespace {

// Turns one text command into calls on an open media object or on the CD device, and hands back an
// error code with a reply text. MCI_SendString gives the string to Interpret, which splits it,
// checks the verb and routes by the second word: "cdaudio" goes to the CD side, other "open"
// commands to OpenMedia, the rest to MediaCommand. What lasts between commands sits in one
// MciState, whose alias map owns the open media. Between commands MCI_Tick has to run regularly,
// because it is what passes Update on to the open media.
struct MciAlias {
    std::unique_ptr<IMciMedia> media;
    int32_t volume = 1000;
};

struct MciState {
    // Declared before the aliases so that it is destroyed after them: media objects go first, then
    // the backend that opened them. Null until the first open needs it.
    std::unique_ptr<IMciBackend> backend;
    // Keyed by the alias in lower case: aliases are matched without regard to case.
    std::map<std::string, MciAlias> aliases;
    void (*log)(const char*, int32_t, const char*) = nullptr;
    // While this is null, CdCommand answers for the drive.
    MciCdDevice cd = nullptr;
};

MciState& State() {
    static MciState state;
    return state;
}

IMciBackend& Backend() {
    MciState& s = State();
    // Made on first use, so a backend installed before the first open is kept, and
    // MCI_SetBackend(nullptr) brings the MP3 one back at the next open.
    if (!s.backend) s.backend = Mci_MakeMp3Backend();
    return *s.backend;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The words of a command; false for a quote that is not closed.
bool SplitWords(const char* command, std::vector<std::string>* words) {
    const char* p = command;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        std::string word;
        // A quote opens a quoted word only at the start of a word; inside one it is an ordinary
        // character. `play "my song"` gives two words, while `my" song` gives `my"` and `song`. An
        // empty pair of quotes still adds an empty word.
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end) return false;
            word.assign(p + 1, end);
            p = end + 1;
        } else {
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) word += *p++;
        }
        words->push_back(word);
    }
    return true;
}

// The reply text and the error of one command.
struct Answer {
    int32_t error = MCI_OK;
    std::string reply;
};
Answer Fail(int32_t error) { return {error, {}}; }
Answer Reply(std::string text) { return {MCI_OK, std::move(text)}; }

// Reads a non-negative decimal number; false for anything else.
bool MciNumber(const std::string& word, int64_t* out) {
    // Fifteen digits at most keep std::stoll far below the int64_t limit, so it cannot throw for
    // overflow. A sign fails the digit test, and *out stays untouched on failure.
    if (word.empty() || word.size() > 15) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *out = std::stoll(word);
    return true;
}

// Keyword matching over the words after the device: `At(i, "time", "format")`.
struct Args {
    // Runs parallel to `raw`: the same index names the same word in both, so a keyword found here
    // can fetch its value in the original case there.
    std::vector<std::string> words;  // lower case, "wait" and "notify" removed
    std::vector<std::string> raw;
    // An index past the end simply does not match, so callers may test later words before they
    // check the count.
    bool Is(size_t i, const char* word) const { return i < words.size() && words[i] == word; }
};

Args ArgsAfter(const std::vector<std::string>& words, size_t first) {
    Args args;
    for (size_t i = first; i < words.size(); ++i) {
        std::string lower = Lower(words[i]);
        // The interpreter never blocks the game, and there is no window to notify.
        if (lower == "wait" || lower == "notify") continue;
        args.words.push_back(lower);
        args.raw.push_back(words[i]);
    }
    return args;
}

// ----- The CD device: a drive without a disc -----

Answer CdCommand(const std::string& verb, const Args& args) {
    if (verb == "open" || verb == "close") return Reply("");
    if (verb == "set") {
        if (args.Is(0, "time") && args.Is(1, "format") && args.words.size() == 3) return Reply("");
        if (args.Is(0, "door") && (args.Is(1, "open") || args.Is(1, "closed")) && args.words.size() == 2)
            return Reply("");
        return Fail(MCI_ERR_BAD_KEYWORD);
    }
    if (verb == "status") {
        // Cd_MediaPresent compares this reply with "true"; answering "false" makes the CD
        // operations that ask it first return 0 or do nothing.
        if (args.Is(0, "media") && args.Is(1, "present")) return Reply("false");
        if (args.Is(0, "ready")) return Reply("false");
        if (args.Is(0, "mode")) return Reply("not ready");
        if (args.words.empty()) return Fail(MCI_ERR_MISSING_PARAMETER);
        // Any other status item, such as "position" or "number of tracks", would need a disc.
        return Fail(MCI_ERR_DEVICE_NOT_READY);
    }
    if (verb == "play" || verb == "stop" || verb == "pause" || verb == "resume" || verb == "seek")
        return Fail(MCI_ERR_DEVICE_NOT_READY);
    return Fail(MCI_ERR_UNRECOGNIZED_COMMAND);
}

// ----- Media files -----

Answer OpenMedia(const std::string& file, const Args& args) {
    // Without an "alias" keyword the file name itself becomes the name, so later commands must
    // repeat it as it was given, apart from case.
    std::string alias = file;
    for (size_t i = 0; i < args.words.size(); ++i) {
        // Takes keyword and value together, and the extra ++i steps over the value so it is not
        // read as a keyword. In `type mpegvideo alias Song` the type is accepted unchecked and the
        // alias becomes Song. A "type" or "alias" that ends the command falls through to the
        // missing-parameter branch.
        if ((args.Is(i, "type") || args.Is(i, "alias")) && i + 1 < args.words.size()) {
            if (args.Is(i, "alias")) alias = args.raw[i + 1];
            ++i;
        } else if (args.Is(i, "shareable")) {
            continue;
        } else if (args.Is(i, "type") || args.Is(i, "alias")) {
            return Fail(MCI_ERR_MISSING_PARAMETER);
        } else {
            return Fail(MCI_ERR_BAD_KEYWORD);
        }
    }
    MciState& s = State();
    const std::string key = Lower(alias);
    // Both names are reserved: Interpret sends "cdaudio" to the CD side before any alias lookup,
    // and "close all" empties the map, so media under either name could not be addressed properly.
    if (key == "cdaudio" || key == "all") return Fail(MCI_ERR_DUPLICATE_ALIAS);
    if (s.aliases.count(key)) return Fail(MCI_ERR_DUPLICATE_ALIAS);
    int32_t error = MCI_ERR_CANNOT_LOAD;
    std::unique_ptr<IMciMedia> media = Backend().Open(file, &error);
    // A null result must end as an error even if the backend set the code to MCI_OK; otherwise the
    // caller would take the open for a success.
    if (!media) return Fail(error != MCI_OK ? error : MCI_ERR_CANNOT_LOAD);
    // The map entry is created only once media exists. The other functions, MCI_Tick included, use
    // `media` without a null test and rely on this.
    s.aliases[key].media = std::move(media);
    return Reply("");
}

// Reads every keyword before touching the media, so a faulty command leaves playback as it was.
// `play song from 1500 repeat` ends in Play(1500, true).
Answer MciPlay(MciAlias& alias, const Args& args) {
    // -1 tells Play to go on from the current position. MciNumber never yields a negative value,
    // so a command cannot produce it by itself.
    int64_t from = -1;
    bool repeat = false;
    for (size_t i = 0; i < args.words.size(); ++i) {
        if (args.Is(i, "repeat")) {
            repeat = true;
        } else if (args.Is(i, "from")) {
            if (i + 1 >= args.words.size()) return Fail(MCI_ERR_MISSING_PARAMETER);
            if (!MciNumber(args.words[++i], &from)) return Fail(MCI_ERR_OUT_OF_RANGE);
        } else {
            return Fail(MCI_ERR_BAD_KEYWORD);
        }
    }
    // A start equal to the length is still accepted; with a length of 5000, 5000 passes and 5001
    // fails.
    if (from > alias.media->LengthMs()) return Fail(MCI_ERR_OUT_OF_RANGE);
    alias.media->Play(from, repeat);
    return Reply("");
}

Answer Seek(MciAlias& alias, const Args& args) {
    // An absent word and a wrong one get different errors: `seek song` lacks a parameter, `seek
    // song 100` has a bad keyword.
    if (!args.Is(0, "to")) return Fail(args.words.empty() ? MCI_ERR_MISSING_PARAMETER : MCI_ERR_BAD_KEYWORD);
    if (args.words.size() != 2) return Fail(args.words.size() < 2 ? MCI_ERR_MISSING_PARAMETER : MCI_ERR_BAD_KEYWORD);
    int64_t to = 0;
    if (args.Is(1, "start")) to = 0;
    else if (args.Is(1, "end")) to = alias.media->LengthMs();
    else if (!MciNumber(args.words[1], &to) || to > alias.media->LengthMs()) return Fail(MCI_ERR_OUT_OF_RANGE);
    alias.media->Seek(to);
    return Reply("");
}

// Only checks the words and changes nothing, which is why it needs no alias.
Answer Set(const Args& args) {
    if (args.Is(0, "time") && args.Is(1, "format") && args.words.size() == 3) {
        // Milliseconds is the only time format of media files.
        if (args.Is(2, "milliseconds") || args.Is(2, "ms")) return Reply("");
        return Fail(MCI_ERR_BAD_KEYWORD);
    }
    // Seeks are always exact here.
    if (args.Is(0, "seek") && args.Is(1, "exactly") && (args.Is(2, "on") || args.Is(2, "off")) && args.words.size() == 3)
        return Reply("");
    return Fail(args.words.empty() ? MCI_ERR_MISSING_PARAMETER : MCI_ERR_BAD_KEYWORD);
}

Answer SetAudio(MciAlias& alias, const Args& args) {
    if (!(args.Is(0, "volume") && args.Is(1, "to")) || args.words.size() > 3)
        return Fail(args.words.empty() ? MCI_ERR_MISSING_PARAMETER : MCI_ERR_BAD_KEYWORD);
    int64_t volume = 0;
    // Only `volume to` without a number gets here; a lone `volume` has already failed above as a
    // bad keyword.
    if (args.words.size() < 3) return Fail(MCI_ERR_MISSING_PARAMETER);
    if (!MciNumber(args.words[2], &volume) || volume > 1000) return Fail(MCI_ERR_OUT_OF_RANGE);
    // Kept beside the media because IMciMedia has no way to read the volume back; Status answers
    // from this copy, which is 1000 until the first successful setaudio.
    alias.volume = static_cast<int32_t>(volume);
    alias.media->SetVolume(alias.volume);
    return Reply("");
}

Answer Status(MciAlias& alias, const Args& args) {
    IMciMedia& m = *alias.media;
    // One-word items are matched only when nothing follows, so `status song mode now` drops
    // through to the bad-keyword error.
    if (args.words.size() == 1) {
        if (args.Is(0, "mode")) {
            switch (m.Mode()) {
                case MciMode::Playing: return Reply("playing");
                case MciMode::Paused: return Reply("paused");
                case MciMode::Stopped: return Reply("stopped");
            }
        }
        if (args.Is(0, "length")) return Reply(std::to_string(m.LengthMs()));
        if (args.Is(0, "position")) return Reply(std::to_string(m.PositionMs()));
        if (args.Is(0, "ready")) return Reply("true");
        if (args.Is(0, "volume")) return Reply(std::to_string(alias.volume));
    }
    if (args.Is(0, "time") && args.Is(1, "format") && args.words.size() == 2) return Reply("milliseconds");
    return Fail(args.words.empty() ? MCI_ERR_MISSING_PARAMETER : MCI_ERR_BAD_KEYWORD);
}

Answer MediaCommand(const std::string& verb, const std::string& key, const Args& args) {
    MciState& s = State();
    // Tested before the lookup, since "all" is never an alias. It succeeds even when nothing is
    // open.
    if (verb == "close" && key == "all" && args.words.empty()) {
        s.aliases.clear();
        return Reply("");
    }
    auto it = s.aliases.find(key);
    // `key` must already be in lower case, as Interpret passes it, or the lookup misses.
    if (it == s.aliases.end()) {
        static const char* const kVerbs[] = {"close", "play", "stop", "pause", "resume", "seek", "set", "setaudio", "status"};
        for (const char* v : kVerbs)
            if (verb == v) return Fail(MCI_ERR_INVALID_DEVICE_NAME);
        return Fail(MCI_ERR_UNRECOGNIZED_COMMAND);
    }
    MciAlias& alias = it->second;
    const bool bare = args.words.empty();
    if (verb == "close") {
        if (!bare) return Fail(MCI_ERR_BAD_KEYWORD);
        // Destroys the media and leaves `alias` dangling, so nothing may use it after this.
        s.aliases.erase(it);
        return Reply("");
    }
    if (verb == "play") return MciPlay(alias, args);
    if (verb == "seek") return Seek(alias, args);
    if (verb == "set") return Set(args);
    if (verb == "setaudio") return SetAudio(alias, args);
    if (verb == "status") return Status(alias, args);
    if (verb == "stop" || verb == "pause" || verb == "resume") {
        if (!bare) return Fail(MCI_ERR_BAD_KEYWORD);
        if (verb == "stop") alias.media->Stop();
        else if (verb == "pause") alias.media->Pause();
        else alias.media->Resume();
        return Reply("");
    }
    return Fail(MCI_ERR_UNRECOGNIZED_COMMAND);
}

// The order of the checks decides which error wins: an open quote first, then the verb, then the
// device name. `jump` alone is an unrecognized command, while `play` alone lacks a device name.
Answer Interpret(const char* command) {
    std::vector<std::string> words;
    if (!SplitWords(command ? command : "", &words)) return Fail(MCI_ERR_UNTERMINATED_STRING);
    if (words.empty()) return Fail(MCI_ERR_UNRECOGNIZED_COMMAND);
    const std::string verb = Lower(words[0]);
    static const char* const kKnown[] = {"open",  "close", "play", "stop",     "pause",
                                         "resume", "seek", "set",  "setaudio", "status"};
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* v) { return verb == v; }))
        return Fail(MCI_ERR_UNRECOGNIZED_COMMAND);
    if (words.size() < 2) return Fail(MCI_ERR_MISSING_DEVICE_NAME);
    const std::string device = Lower(words[1]);
    const Args args = ArgsAfter(words, 2);
    if (device == "cdaudio") {
        if (!State().cd) return CdCommand(verb, args);
        Answer answer;
        // The installed device gets the untouched command, with "wait" and the original case still
        // in it. It cannot be null here, because a null command has no words and has already
        // failed.
        answer.error = State().cd(command, &answer.reply);
        return answer;
    }
    // The file name goes on in its original case, for file systems that tell case apart; only the
    // lookup name is in lower case.
    if (verb == "open") return OpenMedia(words[1], args);
    return MediaCommand(verb, device, args);
}

struct ErrorText {
    int32_t code;
    const char* text;
};
// MCI_OK has no row, so MCI_GetErrorString(0) returns false with the unknown-error text.
const ErrorText kErrorTexts[] = {
    {MCI_ERR_UNRECOGNIZED_COMMAND, "The command is not one this device understands."},
    {MCI_ERR_INVALID_DEVICE_NAME, "No device or file is open under that name."},
    {MCI_ERR_FILE_NOT_FOUND, "The file cannot be found or may not be read."},
    {MCI_ERR_CANNOT_LOAD, "The file cannot be played: it is not an MPEG audio stream."},
    {MCI_ERR_MISSING_PARAMETER, "The command lacks a parameter it needs."},
    {MCI_ERR_BAD_KEYWORD, "The command holds a keyword or value this device does not take."},
    {MCI_ERR_DUPLICATE_ALIAS, "That alias is already in use."},
    {MCI_ERR_OUT_OF_RANGE, "The value is out of range."},
    {MCI_ERR_DEVICE_NOT_READY, "The device is not ready: there is no disc in the drive."},
    {MCI_ERR_UNTERMINATED_STRING, "A quoted text in the command is not closed."},
    {MCI_ERR_MISSING_DEVICE_NAME, "The command names no device or alias."},
};

void CopyText(const std::string& text, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    // Leaves room for the terminator: a size of 20 copies at most 19 bytes, and a size of 1 gives
    // the empty text. Longer text is cut without an error.
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

int32_t MCI_SendString(const char* command, char* reply, int32_t replySize) {
    const Answer answer = Interpret(command);
    CopyText(answer.reply, reply, replySize);
    // The log receives the whole reply, even where the caller's buffer cut it short.
    if (State().log) State().log(command ? command : "", answer.error, answer.reply.c_str());
    return answer.error;
}

bool MCI_GetErrorString(int32_t code, char* text, int32_t size) {
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == code) {
            CopyText(e.text, text, size);
            return true;
        }
    }
    CopyText("Unknown error.", text, size);
    return false;
}

void MCI_Tick() {
    for (auto& [key, alias] : State().aliases) alias.media->Update();
}

void MCI_CloseAll() { State().aliases.clear(); }

void MCI_SetBackend(std::unique_ptr<IMciBackend> backend) {
    // Must come before the exchange, so media opened by the old backend is gone before that
    // backend is destroyed.
    MCI_CloseAll();
    State().backend = std::move(backend);
}

// Null returns to the drive without a disc. The pointer is read at each command, so a change
// counts from the next one.
void MCI_SetCdDevice(MciCdDevice device) { State().cd = device; }

void MCI_SetCommandLog(void (*log)(const char*, int32_t, const char*)) { State().log = log; }

