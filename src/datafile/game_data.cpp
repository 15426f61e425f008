// game_data.cpp - reading the data file and walking its chunks in the two passes.
#include "datafile/game_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "datafile/debug_info.h"
#include "datafile/game_file_check.h"
#include "datafile/game_header.h"
#include "datafile/game_languages.h"
#include "datafile/game_options.h"
#include "datafile/shell_state.h"
#include "datafile/texture_page_chunks.h"
#include "data/file/file_names.h"
#include "data/file/ini_file.h"
#include "data/file/platform_files.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/code_link.h"
#include "runtime/support/console.h"
#include "runtime/gc/gc.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/load_log.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object.h"
#include "runtime/support/error.h"
#include "runtime/code/script.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/support/seam_registry.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_verify.h"

namespace {
DataImage g_image;
std::unique_ptr<IniFile> g_optionsIni;
std::map<std::pair<int, uint32_t>, ChunkReaderFn> g_readers;
Seam<void (*)()> g_walkEnd{"GameData_SetWalkEndHook"};

// Tags the walk knows: their readers belong to other subsystems and register themselves.
const uint32_t kKnownTags[] = {
    DataTag("GEN8"), DataTag("GEN7"), DataTag("GENL"), DataTag("OPTN"), DataTag("LANG"), DataTag("EXTN"),
    DataTag("SOND"), DataTag("AGRP"), DataTag("AUDO"), DataTag("SPRT"), DataTag("BGND"), DataTag("PATH"),
    DataTag("SHDR"), DataTag("FONT"), DataTag("TMLN"), DataTag("OBJT"), DataTag("ROOM"), DataTag("TPAG"),
    DataTag("TXTR"), DataTag("EMBI"), DataTag("TGIN"), DataTag("STRG"), DataTag("VARI"), DataTag("DAFL"),
    DataTag("HELP"), DataTag("RASP"), DataTag("PSPS"), DataTag("STAT"),
};

// Tags the walk reads in the main pass besides the known ones above.
const uint32_t kWalkTags[] = {DataTag("SCPT"), DataTag("GLOB"), DataTag("ZPEN"), DataTag("CODE"), DataTag("FUNC")};
// The chunks of the game's code.
const uint32_t kCodeTags[] = {DataTag("CODE"), DataTag("SCPT"), DataTag("GLOB"), DataTag("ZPEN"),
                              DataTag("FUNC"), DataTag("VARI"), DataTag("STRG")};

template <size_t N>
bool InList(const uint32_t (&list)[N], uint32_t tag) {
    return std::find(std::begin(list), std::end(list), tag) != std::end(list);
}
bool KnownTag(uint32_t tag) { return InList(kKnownTags, tag) || InList(kWalkTags, tag); }
bool HeaderTag(uint32_t tag) { return tag == DataTag("GEN8") || tag == DataTag("GEN7") || tag == DataTag("GENL"); }

void Log(const char* format, const char* text, long value) {
    char line[256];
    std::snprintf(line, sizeof line, format, text, value);
    Load_Log(line);
}

bool Frame(std::vector<DataChunk>* chunks) {
    std::string error;
    if (g_image.ParseFrame(chunks, &error)) return true;
    Load_Fail("Error on load\nData file is damaged: %s\n", error.c_str());
    return false;
}

// The texture pages rewrite the items of TPAG: an item list that comes only after them would be
// left with page indexes where texture ids belong.
bool TexturePagesBeforeTextures(const std::vector<DataChunk>& chunks) {
    bool sawTextures = false;
    for (const DataChunk& c : chunks) {
        if (!c.length) continue;
        if (c.tag == DataTag("TXTR")) sawTextures = true;
        if (c.tag == DataTag("TPAG") && sawTextures) {
            Load_Damaged(c, "the texture-page items come after the texture pages");
            return false;
        }
    }
    return true;
}

// A game has a header, and a chunk of the game's code holds at least the count of its list: a
// missing or empty header, or an empty code chunk (which would silently drop the start-up code,
// the scripts...), means the file is damaged. Other empty chunks are skipped by the walk.
bool RequiredChunksPresent(const std::vector<DataChunk>& chunks) {
    const DataChunk* header = nullptr;
    for (const DataChunk& c : chunks) {
        if (HeaderTag(c.tag) && !header) header = &c;
        if (c.length == 0 && (HeaderTag(c.tag) || InList(kCodeTags, c.tag))) {
            Load_Damaged(c, "the chunk is empty");
            return false;
        }
    }
    if (!header) {
        Load_Fail("Error on load\nData file is damaged: GEN8: the file has no game header chunk (GEN8, GEN7 or GENL)\n");
        return false;
    }
    return true;
}

// Tags are four upper-case letters or digits: the cheap first test of the scan below.
bool TagByte(uint8_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); }

// Whether the chunks chained from `pos` (all of known tags) end exactly at `end`.
bool ChunkChainEndsAt(const DataImage& image, size_t pos, size_t end) {
    int32_t links = 0;
    while (pos < end) {
        uint32_t tag, length;
        if (end - pos < 8 || !image.ReadU32(pos, &tag) || !KnownTag(tag) || !image.ReadU32(pos + 4, &length)) return false;
        if (length > end - pos - 8) return false;
        pos += 8 + size_t(length);
        ++links;
    }
    return links > 0 && pos == end;
}

// A chunk whose length was overstated covers the chunks after it: the walk never sees them, and
// what they held (the code, the rooms...) would be lost without a word. Such a chunk ends in an
// unbroken chain of known chunk heads reaching exactly its own end.
// The scan covers every chunk (the whole file at each start), so it keeps the length of the run of
// tag-like bytes it is in, reads a tag only where four of them end, and steps over four bytes at a
// time where the fourth shows that no tag can end among them.
bool NoChunkSwallowsOthers(const std::vector<DataChunk>& chunks) {
    const uint8_t* bytes = g_image.Data();
    if (g_image.Size() == 0) return true;
    for (const DataChunk& c : chunks) {
        if (c.length < 8) continue;
        const size_t end = c.End();
        const size_t last = std::min(end - 5, g_image.Size() - 1);  // tags start at c.offset .. end - 8
        size_t run = 0;
        for (size_t at = c.offset; at <= last; ++at) {
            if (run == 0) {
                // With no tag-like byte just before `at`, the first tag could end at at + 3; when that
                // byte is not tag-like, none ends before at + 7.
                if (at + 3 > last) break;
                if (!TagByte(bytes[at + 3])) {
                    at += 3;
                    continue;
                }
            }
            run = TagByte(bytes[at]) ? run + 1 : 0;
            if (run < 4) continue;
            const size_t pos = at - 3;
            uint32_t tag;
            if (!g_image.ReadU32(pos, &tag) || !KnownTag(tag) || !ChunkChainEndsAt(g_image, pos, end)) continue;
            const std::string what = "its length covers the chunks after it (" + DataTag_Text(tag) +
                                     " at offset " + std::to_string(pos) + " and on), which are left unread";
            Load_Damaged(c, what.c_str());
            return false;
        }
    }
    return true;
}

bool RunReader(int pass, DataImage& image, const DataChunk& chunk) {
    auto it = g_readers.find({pass, chunk.tag});
    return it == g_readers.end() || it->second(image, chunk);
}
}  // namespace

void GameData_SetImage(std::vector<uint8_t> bytes) { g_image = DataImage(std::move(bytes)); }
const DataImage& GameData_Image() { return g_image; }
bool GameData_Contains(const void* p) { return g_image.Contains(p); }

void GameData_Free() {
    g_image = DataImage();
    g_optionsIni.reset();
    DebugInfo_Free();
    TextureChunks_Reset();
    GameHeader_Reset();
    Language_Reset();
    CodeChunks_Reset();
    CodeLink_Free();
}

void GameData_SetChunkReader(int pass, uint32_t tag, ChunkReaderFn fn) {
    if (fn)
        g_readers[{pass, tag}] = fn;
    else
        g_readers.erase({pass, tag});
}

void GameData_ClearChunkReaders() { g_readers.clear(); }

namespace {
// The chunks whose payloads belong to a subsystem above: a walk without its reader would pass
// over the chunk as if it were empty.
bool OwnerReadersInstalled() {
    for (uint32_t tag : {DataTag("EXTN"), DataTag("SOND"), DataTag("AGRP"), DataTag("AUDO"), DataTag("SPRT"), DataTag("BGND"),
                         DataTag("PATH"), DataTag("SHDR"), DataTag("FONT"), DataTag("TMLN"), DataTag("ROOM")})
        if (!g_readers.count({1, tag})) return false;
    return g_readers.count({CHUNK_PASS_OWNER, DataTag("OBJT")}) != 0;
}
const SeamCheck kChunkReadersSeam("GameData_SetChunkReader", SeamNeed::kAlways, OwnerReadersInstalled);
}  // namespace

void GameData_SetWalkEndHook(void (*hook)()) { g_walkEnd = hook; }

IniFile* GameData_OptionsIni() { return g_optionsIni.get(); }

namespace {

// The folder of the game file with its last separator ("" when it has none).
std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) slash = file.rfind('\\');
    return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

// options.ini beside the game file: its "Windows" and "DEFAULT" keys. A run launched by another
// game keeps the options file it already has.
void ReadOptionsIni(const std::string& file) {
    const std::string folder = FolderOf(file);
    if (folder.empty()) return;
    const std::string ini = folder.substr(0, folder.size() - 1) + "/options.ini";
    Load_Log(("Checking if INIFile exists at " + ini + "\n").c_str());
    if (!LoadSave_PathOpensForReading(ini.c_str())) return;
    Load_Log(("INIFile " + ini + " Exists, loading....\n").c_str());
    if (!g_optionsIni || !g_ErrorSettings.launchedByGame) g_optionsIni = std::make_unique<IniFile>(ini.c_str());
    Options_ReadWindowsIni(g_optionsIni.get());
    Options_ReadIni(g_optionsIni.get());
}

// The debug symbols: the game file's name with ".jxdebug" from its last '.'.
void ReadDebugSymbols(const std::string& file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return;
    const std::string name = file.substr(0, dot) + ".jxdebug";
    int64_t size = 0;
    uint8_t* bytes = LoadSave_LoadBundleFile(name.c_str(), &size);  // null when there is none
    if (!bytes) return;
    DebugInfo_Load(std::vector<uint8_t>(bytes, bytes + size));
    MM_FREE(bytes);
}

// Why no game file is known: said in place of a name that could not be reported as not found.
std::string WhyNoGameFile() {
    if (g_Shell.gameNamedEmpty) return "-game was given no file name";
    if (!g_Shell.defaultGameProblem.empty()) return "none was named with -game, " + g_Shell.defaultGameProblem;
    return Code_IsCompiledBuild() ? "none was named with -game, there is no data.win beside the runner"
                                  : "none was named with -game, there is no data-bytecode.win or data.win beside the runner";
}

// Why the bundle's rules give the game file as named no name to read it by: a link named in the
// game's folder whose way leads out of it (refused as any file use through such a link is), else a
// name outside the folders the runner reads.
std::string WhyNotReadable(const std::string& file) {
    const std::string absolute = LoadSave_AbsoluteName(file.c_str());
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(absolute, ec);
    if (!ec && LoadSave_InFolder(absolute, LoadSave_GameFolder()))
        return "a link that leads out of the folder it was named in, to " + target.string();
    return "not in a folder the runner may read";
}

// The bundle's copy when it is a file that can be read, else the save area's; when neither is,
// nothing, with `why` saying what is wrong with the game file as named. Nothing is opened before
// it is known to be a regular file: the open of a FIFO would wait for a writer for ever.
std::string ResolveGameFile(const std::string& file, std::string* why) {
    std::string bundle, saved, savedWhy;
    LoadSave_ResolveReadName(&bundle, file.c_str());
    const GameFileState state = bundle.empty() ? GameFileState::kMissing : GameFile_Check(bundle, why);
    if (bundle.empty()) *why = WhyNotReadable(file);
    if (state == GameFileState::kPlayable) return bundle;
    LoadSave_ResolveSaveName(&saved, file.c_str());
    if (!saved.empty() && saved != bundle && GameFile_Check(saved, &savedWhy) == GameFileState::kPlayable) {
        why->clear();
        return saved;
    }
    return "";
}

}  // namespace

bool RunnerLoadGame(const char* path) {
    std::string file = path ? path : "";
    Load_Log(("RunnerLoadGame: " + file + "\n").c_str());
    CodeLink_Create();
    const CompiledCodeLink* link = CodeLink_Get();
    const bool embedded = link && link->embeddedData;
    // Without a game file the player picks one; a headless run cannot ask.
    if (file.empty() && !embedded && !g_ErrorSettings.headless) file = Support_PickFile();
    Load_Log(("RunnerLoadGame() - " + file + "\n").c_str());
    Load_Log(("JXG Game launching. Game file: " + file + "\n").c_str());
    if (embedded) {
        g_image = DataImage(link->embeddedData, link->embeddedSize);
        return true;
    }
    // No file named and none picked: there is no name to report as not found.
    if (file.empty()) {
        MainConsole->Output("No game file: %s, and none was picked.\n", WhyNoGameFile().c_str());
        Error_EndRun(1);
        return false;
    }
    // The game's folder and the working folder come from the game file, once.
    if (!file.empty() && LoadSave_GameFolder().empty()) {
        const std::string folder = FolderOf(LoadSave_AbsoluteName(file.c_str()));
        LoadSave_SetGameFolder(folder.c_str());
        if (LoadSave_WorkingFolder().empty()) LoadSave_SetWorkingFolder(folder.c_str());
    }
    if (!file.empty()) {
        ReadOptionsIni(file);
        ReadDebugSymbols(file);
    }
    Load_Log(("Reading File " + file + "\n").c_str());
    std::string why;
    const std::string resolved = ResolveGameFile(file, &why);
    std::string error;
    if (!resolved.empty() && !g_image.ReadFile(resolved.c_str(), &error)) why = error;
    else if (!resolved.empty() && g_image.Empty()) why = "empty";
    if (resolved.empty() || !why.empty()) {
        MainConsole->Output("FAILED to load File %s\n", file.c_str());
        ShowMessageBoxConsoleFirst(("Unable to find game!!: " + file + " (" + why + ")").c_str());
        Error_EndRun(1);
        return false;
    }
    Load_SetDataFileName(resolved);
    Load_Log(("Loaded File " + file + "(" + std::to_string(g_image.Size()) + ")\n").c_str());
    return true;
}

namespace {

// Code entry i runs as compiled routine i: a data file whose entries are not the routines of
// their places (a game assembled to bytecode) would play the runner's own game's code instead.
bool CodeEntriesAreTheRoutines(const DataChunk& chunk) {
    std::vector<const char*> names;
    if (!Code_EntryNames(g_image, chunk, &names)) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        const CompiledScriptEntry* routine = CodeLink_Entry(int32_t(i));
        if (routine && routine->name && std::strcmp(routine->name, names[i]) == 0) continue;
        Load_Fail("Error on load\n%s holds bytecode of its own: its code entry %zu (%s) has no compiled routine in this "
                  "runner. A data file of bytecode plays on runner-bytecode.\n",
                  Load_DataFileName().empty() ? "The data file" : Load_DataFileName().c_str(), i, names[i]);
        return false;
    }
    return true;
}

}  // namespace

bool GameData_CompiledRoutinesCoverCode() {
    std::vector<DataChunk> chunks;
    std::string error;
    if (!Code_IsCompiledBuild() || !g_image.ParseFrame(&chunks, &error)) return true;
    for (const DataChunk& c : chunks) {
        uint32_t entries = 0;
        if (c.tag != DataTag("CODE") || !g_image.ReadU32(c.offset, &entries) || c.length < 4) continue;
        const int32_t routines = CodeLink_EntryCount();
        if (int64_t(entries) > int64_t(routines)) {
            Load_Fail("Error on load\nThe data file has %u code entries but this runner holds compiled routines for %d "
                      "of them: run the game with runner-bytecode\n",
                      entries, routines);
            return false;
        }
        return CodeEntriesAreTheRoutines(c);
    }
    return true;
}

bool LoadGameHeader() {
    std::vector<DataChunk> chunks;
    if (!Frame(&chunks)) return false;
    if (!RequiredChunksPresent(chunks) || !NoChunkSwallowsOthers(chunks)) return false;
    // New code: no run of the code before it may still be reached (one an error ended through a
    // host's exit hook left its frames behind).
    VM_ForgetRuns();
    CodeChunks_Reset();
    // The header comes first whatever its place: the code chunks depend on its format switches.
    for (const DataChunk& c : chunks)
        if (c.length && (c.tag == DataTag("GEN8") || c.tag == DataTag("GEN7") || c.tag == DataTag("GENL"))) {
            Load_Log("Get Header Information\n");
            if (!GameHeader_ReadPass(g_image, c)) return false;
            if (!RunReader(0, g_image, c)) return false;
            break;
        }
    // CODE before VARI: the variable chains are checked against the bytecode.
    for (const DataChunk& c : chunks)
        if (c.length && c.tag == DataTag("CODE") && !Code_Load(g_image, c)) return false;
    for (const DataChunk& c : chunks) {
        if (!c.length) continue;
        if (c.tag == DataTag("STRG") && !STRG_Load(g_image, c)) return false;
        if (c.tag == DataTag("VARI") && !VARI_Load(g_image, c)) return false;
    }
    return true;
}

bool LoadGameChunks() {
    Load_Log("initialise everything!\n");
    Option_SetDefaults();
    Language_Reset();
    TextureChunks_Reset();
    int32_t globals = g_CodeChunks.variGlobals, instances = g_CodeChunks.variInstances;
    CodeLink_BindSlots(&globals, &instances);
    Variable_SetGlobalCount(globals);
    // Instances and new objects are made with a slot per instance variable; without them no
    // instance could hold the variables the loaded code names.
    Object_SetInstanceVariableCount(instances);
    Variable_CreateGlobalObject(std::max(globals, instances));
    if (GC_IsGenerational()) GC_StartThread();
    Script_Init();
    if (g_image.Empty()) return false;
    std::vector<DataChunk> chunks;
    if (!Frame(&chunks)) return false;
    if (!TexturePagesBeforeTextures(chunks)) return false;
    bool result = true;
    const DataChunk* codeChunk = nullptr;
    for (const DataChunk& c : chunks) {
        const std::string tag = DataTag_Text(c.tag);
        Log("Process Chunk: %s   %ld\n", tag.c_str(), static_cast<long>(c.length));
        // The tag is judged before the length: an unknown chunk fails the walk even when empty.
        if (!KnownTag(c.tag)) {
            char line[64];
            std::snprintf(line, sizeof line, "unknown Chunk %s:%d\n", tag.c_str(), static_cast<int32_t>(c.tag));
            Load_Debug(line);
            result = false;
            continue;
        }
        if (!c.length) continue;
        bool ok = true;
        if (c.tag == DataTag("GEN8"))
            ok = GEN8_Load(g_image, c, 800) && RunReader(1, g_image, c);
        else if (c.tag == DataTag("GEN7") || c.tag == DataTag("GENL"))
            ok = GEN8_Load(g_image, c, 700) && RunReader(1, g_image, c);
        else if (c.tag == DataTag("OPTN"))
            ok = Option_Load(g_image, c);
        else if (c.tag == DataTag("LANG"))
            ok = Language_Load(g_image, c);
        else if (c.tag == DataTag("TPAG"))
            ok = TPAG_Load(g_image, c);
        else if (c.tag == DataTag("TXTR"))
            ok = TXTR_Load(g_image, c) && RunReader(1, g_image, c);
        else if (c.tag == DataTag("EMBI"))
            ok = EMBI_Load(g_image, c) && RunReader(1, g_image, c);
        else if (c.tag == DataTag("TGIN"))
            ok = TGIN_Load(g_image, c) && RunReader(1, g_image, c);
        else if (c.tag == DataTag("SCPT"))
            ok = Script_Load(g_image, c);
        else if (c.tag == DataTag("GLOB"))
            ok = CodeList_Load(g_image, c, &g_CodeChunks.globalInitCodes);
        else if (c.tag == DataTag("ZPEN"))
            ok = CodeList_Load(g_image, c, &g_CodeChunks.gameEndCodes);
        else if (c.tag == DataTag("CODE")) {
            ok = Code_LoadBytecode(g_image, c);
            codeChunk = &c;
        }
        else if (c.tag == DataTag("FUNC"))
            ok = FUNC_Load(g_image, c);
        else if (c.tag == DataTag("OBJT"))
            ok = RunReader(CHUNK_PASS_OWNER, g_image, c) && RunReader(1, g_image, c);
        else
            ok = (c.tag == DataTag("STRG") || c.tag == DataTag("VARI")) || RunReader(1, g_image, c);
        if (!ok) return false;
    }
    // The code's calls are bound and the script table is read: no code has run yet, and none
    // runs unless every entry keeps to its own stack and code.
    if (codeChunk && !VM_VerifyLoadedCode(*codeChunk)) return false;
    // Every asset table is read: scripts may now find assets by name.
    if (g_walkEnd) g_walkEnd();
    GC_FrameCollect();  // a step of the generational collector; nothing otherwise
    CodeLink_BindNames();
    return result;
}

bool LoadGameData() {
    Load_Log("LoadGameData()\n");
    return LoadGameChunks();
}
