// startup.cpp - the start sequence of a run, game preparation, and the shutdown chain after it.
#include "app/startup.h"
#include "gfx/device/device_links.h"
#include "physics/builtins/physics_builtins.h"
#include "physics/physics_install.h"
#include "room/resource_families.h"
#include "scriptlib/library/js_resource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/builtins_misc.h"
#include "app/builtin_variables_global.h"
#include "app/service_wiring.h"
#include "app/step.h"
#include "audio/assets/audio_group.h"
#include "audio/assets/sound_chunks.h"
#include "audio/legacy/sound_actions.h"
#include "audio/legacy/sound_builtins.h"
#include "audio/legacy/sound_table.h"
#include "datafile/command_line.h"
#include "app/early_init.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/game_options.h"
#include "input/main_window.h"
#include "app/frame_loop.h"
#include "app/game_save.h"
#include "platform/platform_window.h"
#include "datafile/profiler.h"
#include "audio/buffers/audio_buffers.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/manager/audio_install.h"
#include "room/room_render.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "app/action_draw_handler.h"
#include "app/action_game_state.h"
#include "app/action_platform_handler.h"
#include "app/action_world_handler.h"
#include "datafile/run_state.h"
#include "app/shell.h"
#include "draw/sprite/sprite.h"
#include "draw/background/background.h"
#include "room/builtins_background.h"
#include "room/layers/tilemap.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/device/device.h"
#include "gfx/shader/builtins_shader.h"
#include "gfx/batch/builtins_vertex_format.h"
#include "gfx/shader/shader.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/batch/vertex_format.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "data/buffer/buffer_async.h"
#include "data/buffer/buffer_table.h"
#include "data/builtins/builtins_date.h"
#include "data/ds/builtins_ds.h"
#include "data/file/builtins_file.h"
#include "data/file/highscore.h"
#include "data/builtins/builtins_math.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "draw/image/png_codec.h"
#include "draw/legacy3d/builtins_d3d.h"
#include "draw/legacy3d/legacy3d.h"
#include "draw/legacy3d/model.h"
#include "ext/store/builtins_store.h"
#include "ext/store/store_startup.h"
#include "ext/dll_functions.h"
#include "ext/extension.h"
#include "net/debugger/debug_state.h"
#include "net/async/async_install.h"
#include "net/async/async_requests.h"
#include "net/builtins_http.h"
#include "data/file/platform_files.h"
#include "data/file/run_options.h"
#include "room/builtins_graphics.h"
#include "room/builtins_resource.h"
#include "draw/embedded_image_assets.h"
#include "room/particles/action_particles.h"
#include "room/particles/builtins_particles.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_system.h"
#include "draw/image/images.h"
#include "gfx/state/builtins_gpu.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture_table.h"
#include "input/builtins_interaction.h"
#include "input/achievement_cache.h"
#include "input/gamepad/builtins_gamepad.h"
#include "input/input_install.h"
#include "input/io_state.h"
#include "input/platform_services.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/constants.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/support/console.h"
#include "runtime/support/crc32.h"
#include "runtime/support/error.h"
#include "runtime/support/exit_hook.h"
#include "runtime/support/thread.h"
#include "runtime/support/timing.h"
#include "runtime/vm/vm.h"
#include "scriptlib/array/script_array.h"
#include "world/collision/builtins_collision.h"
#include "world/collision/builtins_instance.h"
#include "world/collision/collision.h"
#include "world/collision/instance_iteration.h"
#include "scriptlib/library/script_library.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/event_names.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/joystick_pass.h"
#include "world/run_command.h"
#include "world/world_state.h"
#include "world/action_builtins.h"
#include "world/timeline.h"
#include "world/motion/path.h"
#include "net/builtins_network.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "world/motion/builtins_motion.h"
#include "world/builtins_timeline.h"
#include "world/motion/motion_collision.h"
#include "world/motion/mp_grid.h"
#include "world/objects/builtin_variables.h"


namespace {

constexpr int kMajor = 1, kMinor = 0, kBuild = 999, kRevision = 32908;
constexpr int kSplashFrames = 5;

time_t g_startTime = 0;
bool g_bytecodeOnly = false;

// The data layer's message box, on the platform's dialogs.
int PlatformMessageBox(const char* title, const char* text) {
    const char* ok[] = {"OK"};
    Dialog_Show(title, text, ok, 1, true);
    return 1;
}

// The loader's error messages (a constant or a variable it cannot define).
void ShowMessage(const char* text) { ShowMessageBoxConsoleFirst(text); }

// A start-up that cannot go on: whoever reads standard error sees why, and then the user.
void StartFailed(const char* text) {
    ErrorBox box;
    box.text = text;
    box.lineToStandardError = true;
    ShowErrorBox(box);
}

// A start step whose failure has a line of its own: the step's error boxes wait for its end, so
// that the failure's line is on the console before any of them, as their own lines are.
bool StartStep(bool (*step)(), const std::function<void()>& failed) {
    Support_HoldErrorBoxes();
    const bool ok = step();
    if (!ok) failed();
    Support_ReleaseErrorBoxes();
    return ok;
}

bool GraphicsStarted() {
    if (!g_RunnerStartHooks.graphicsInit) return true;
    return StartStep(g_RunnerStartHooks.graphicsInit, [] {
        std::fflush(stdout);
        std::fprintf(stderr, "Failed to initialise graphics.\n");
        std::fflush(stderr);
    });
}

// The exit hook the host had in place before the start-up (a test's or a fuzzer's, which turns the
// exit into a throw): it still decides once the start-up's own hook has shown the reason.
ProcessExitHook g_hostExitHook = nullptr;

// Whether standard error goes where standard output goes (a terminal, one pipe or file for both).
bool ErrorsShareTheConsole() {
    struct stat out{}, err{};
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// Every process exit during start-up (a data file that cannot load ends the process from deep
// inside the loader) leaves its reason on standard error; the console has shown it already, so
// where both streams end up in one place it is not shown twice.
void StartupExitHook(int code) {
    std::fflush(stdout);
    const StringRecord* last = g_ErrorState.lastError;
    if (last && last->text && !ErrorsShareTheConsole()) std::fprintf(stderr, "%s\n", last->text);
    std::fflush(stderr);
    // The host's hook is back in place whether or not it returns (a throw leaves the start-up).
    Process_SetExitHook(g_hostExitHook);
    if (g_hostExitHook) g_hostExitHook(code);
}

// The header pass gave the window its size, flags (-inawindow applied) and caption; a game started
// by another one keeps the save area the launching game chose.
void WindowSettingsFromHeader() {
    if (!g_GameHeader.loaded) return;
    g_MainWindowSettings.width = static_cast<int32_t>(g_GameHeader.windowWidth);
    g_MainWindowSettings.height = static_cast<int32_t>(g_GameHeader.windowHeight);
    g_MainWindowSettings.optionFlags = g_GameHeader.optionFlags;
    g_MainWindowSettings.displayName = g_GameHeader.displayName;
    if (g_Shell.savePrePend.empty()) return;
    LoadSave_SetSaveArea(g_Shell.savePrePend.c_str());
    LoadSave_ReportSaveArea();
}

void SetPendingRoomCode(int32_t code) { g_World.pendingRoomCode = code; }
// A game launched by another ends (a fatal error, Alt+F4) as game_end without a code ends it:
// its end scripts run, the exit code stays.
void EndGame() { Game_EndWithCode(0, nullptr); }

// The script object library, set up by the header's read of the main walk: the global object the
// loader made is the library's global object.
void SetUpScriptLibrary() {
    // The loader's global object is a plain record (never an instance).
    JXObjectBase* global = Variable_GlobalObject();
    RuntimePrototypes& prototypes = JS_Prototypes();
    if (!prototypes.globalObject && global) prototypes.globalObject = global->AsScriptObject();
    JS_Library_Setup();
    // The global scope object ("@@GlobalScope@@", the this of call/apply/bind given undefined or
    // null) starts as the global object.
    prototypes.globalScope = prototypes.globalObject;
}

bool PrepareConstants() {
    const std::vector<const char*> names = Option_ConstantNames();
    return Code_Constant_Prepare(names.data(), static_cast<int32_t>(names.size()));
}

bool PrepareSound() { return g_RunnerStartHooks.soundStart ? g_RunnerStartHooks.soundStart() : true; }

// The prepare steps in order: the start-up log line (null when the step logs its own), the
// message shown when it fails (null: it cannot), and the step (null: its subsystem is not part
// of this build yet, and the step passes).
struct PrepareStep {
    const char* log;
    const char* failure;
    bool (*run)();
};
const PrepareStep kPrepareSteps[] = {
    {"Extension_Prepare() \n", "Failed to prepare extension packages.", Extension_Prepare},
    {nullptr, "Failed to define the constants.", PrepareConstants},
    {nullptr, "Failed to compile the scripts.", Script_Prepare},
    {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines.", nullptr},
    {"Object_Prepare() \n", "Failed to compile the actions in the objects.", Object_Prepare},
    {"Room_Prepare() \n", nullptr, Room_Prepare},
    {"Sound_Prepare() \n", "Failed to prepare the sounds.", PrepareSound},
};

// The built-in families in their registration order: registry indexes follow it. A family
// joins by naming its registration functions in its braces.
struct BuiltinFamily {
    const char* label;
    void (*registers[8])();
};
const BuiltinFamily kBuiltinFamilies[] = {
    {"HighScore..", {Highscore_StartHook, Highscore_LoadDefault}},
    {"Game..", {Builtins_RegisterRoom, Builtins_RegisterGame, Builtins_RegisterCollision, Builtins_RegisterInstance,
                Builtins_RegisterMotion}},
    {"Math..", {InitMathFunctions}},
    {"Graphic..", {Function_Graphics_Register}},
    {"Action..", {Builtins_RegisterActions}},
    {"File..", {InitFileFunctions, Function_Http_Register}},
    {"Resource..", {Function_Resource_Register}},
    {"Interaction..", {Function_Interaction_Register}},
    {"3D..", {Function_D3D_Register}},
    {"Particle..", {Function_Particle_Register}},
    {"Misc..", {InitMiscFunctions}},
    {"DS..", {InitDsFunctions}},
    {"Sound..", {Sound_RegisterBuiltins, Audio_RegisterBuiltins}},
    {"Physics..", {Function_Physics_Register}},
    {"Gamepad..", {Gamepad_Register}},
    {"Buffers..", {InitBufferFunctions}},
    {"Networking..", {Network_RegisterBuiltins, [] { g_NetworkConfig.trafficDump = g_RunnerOptions.networkDebug; }}},
    {"Shaders..", {InitPushFunctions, Function_Shader_Register, Function_VertexFormat_Register, Function_Vertex_Register,
                   InitSteamFunctions}},
    // The platform-service family closes with the runtime's internal built-ins.
    {"Jaxo..", {Jaxo_Functions_Register, Win8_Functions_Register}},
};

// Sprite sizes for wrapping instances around the room.
bool SpriteSize(int32_t index, int32_t* width, int32_t* height) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    *width = sprite->Width();
    *height = sprite->Height();
    return true;
}

// A sprite's size and origin for sprite_width, sprite_height and the offsets.
bool SpriteSizeAndOrigin(int32_t index, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    *width = sprite->Width();
    *height = sprite->Height();
    *xorigin = sprite->XOrigin();
    *yorigin = sprite->YOrigin();
    return true;
}

// The global object as the instance the game-end and camera scripts run on, as the game-start
// scripts see it: the object part of an instance is the instance itself.
CInstance* GlobalInstance() { return reinterpret_cast<CInstance*>(Variable_GlobalObject()); }

// Extension packages from the data file and the external_* built-ins over the native-library
// layer, whose "RegisterCallbacks" functions get the asynchronous pump and the ds maps.
void InstallExtensions() {
    Extension_InstallModule();
    DLL_SetCallsDisabled(!g_RunnerOptions.externalCallsAllowed);
    DLLCallbackRoutines routines;
    routines.postEvent = Async_PostEvent;
    routines.createMap = static_cast<int32_t (*)(int32_t, ...)>(DsMap_CreateFromPairs);
    routines.addReal = DsMap_AddRealLocked;
    routines.addString = DsMap_AddStringLocked;
    DLL_SetCallbackRoutines(routines);
    ExternalCallService external;
    external.define = DLL_Define;
    external.call = DLL_Call;
    external.release = DLL_Free;
    Misc_SetExternalCalls(external);
}

void InstallHooks() {
    g_ErrorHooks.showErrorForm = ErrorForm_Show;
    g_ErrorHooks.postQuit = PostQuitToMainWindow;
    g_ErrorHooks.setPendingRoomCode = SetPendingRoomCode;
    g_ErrorHooks.endGame = EndGame;
    // Alt+F4 in a game launched by another one ends the game, so that the launcher resumes.
    g_WindowInputHooks.endGame = EndGame;
    BuiltInVariables_SetSpriteSize(SpriteSizeAndOrigin);
    Game_SetGlobalInstance(GlobalInstance);
    g_ErrorHooks.clearInput = IO_Clear;
    // The interpreter installs Code_SetInterpreter and the error path's currentRun/stopRun; the
    // remote debugger Script_SetStartWait; the rooms their root sources.
    Event_InstallErrorNames();
    InstanceIteration_Install();
    InstanceIteration_SetSpriteSize(SpriteSize);
    Motion_InstallCollision();
    Room_InstallVariableHooks();
    Room_InstallPhysicsHooks();
    BuiltInGraphicsHooks graphics;
    graphics.deltaTime = Step_DeltaTime;
    graphics.displayAA = [] { return static_cast<int32_t>(GR_D3D_GetMultisampleMask()); };
    BuiltInVariables_SetGraphicsHooks(graphics);
    Physics_InstallHooks();
    // Headless or without a display no box shows: the text goes to the console.
    if (!g_RunnerOptions.headless && PlatformVideo_IsOpen()) Support_SetMessageBoxHook(PlatformMessageBox);
    Code_Constant_SetMessageBox(ShowMessage);
    Variable_SetMessageBox(ShowMessage);
    Timing_SetMessagePump(Runner_ProcessMessages);
    GameHeader_SetLibrarySetup(SetUpScriptLibrary);
    File_SetParameterSource(CommandLine_ParameterCount, CommandLine_ParameterString);
    File_SetUnzip(Run_Unzip);
    ActionGameState_Install();
    ActionDrawHandler_Install();
    ActionWorldHandler_Install();
    ActionPlatformHandler_Install();
    SoundActions_Install();
    Network_Install();
    // Screenshots and other PNG files a game writes land in the save area like every file it writes.
    PNG_SetSaveNameResolver([](char* buffer, int32_t size, const char* name) {
        std::string path;
        LoadSave_ResolveSaveName(&path, name);
        std::snprintf(buffer, size_t(size), "%s", path.c_str());
    });
    ActionParticles_Install();
    InstallExtensions();
    Legacy3D_Reset();
    Function_D3D_SetLegacyFamilies(Legacy3D_RegisterDrawing, Legacy3D_RegisterModels);
    ServiceWiring_Install();
    // The game's own images for the particle shapes are looked up once its embedded images are read.
    GameData_SetChunkReader(1, DataTag("EMBI"), [](DataImage&, const DataChunk&) {
        Particle_InitShapes();
        return true;
    });
    GameData_SetChunkReader(1, DataTag("TMLN"), [](DataImage& image, const DataChunk& chunk) {
        return TimeLine_Load(image, chunk);
    });
    GameData_SetChunkReader(1, DataTag("PATH"), [](DataImage& image, const DataChunk& chunk) {
        return Path_Load(image, chunk);
    });
    // Games that do not use the audio manager hand the sound chunks to the legacy sound table.
    GameData_SetChunkReader(1, DataTag("SOND"), [](DataImage& image, const DataChunk& chunk) {
        return g_GameOptions.Bit(OPTION_NEW_AUDIO) ? Audio_Load(image, chunk) : Sound_Init(image, chunk);
    });
    GameData_SetChunkReader(1, DataTag("AGRP"), [](DataImage& image, const DataChunk& chunk) {
        return !g_GameOptions.Bit(OPTION_NEW_AUDIO) || AudioGroup_Load(image, chunk);
    });
    GameData_SetChunkReader(1, DataTag("AUDO"), [](DataImage& image, const DataChunk& chunk) {
        return g_GameOptions.Bit(OPTION_NEW_AUDIO) ? Audio_ReadAUDO(image, chunk) : Wave_Init(image, chunk);
    });
    // A finished audio group load reaches the scripts as an asynchronous event.
    AudioGroup_SetLoadedEventHook([](int32_t group) {
        const DsMapPair pairs[] = {{"type", 0, "audiogroup_load"}, {"group_id", double(group), nullptr}};
        Async_PostEvent(DsMap_CreateFromPairs(2, pairs), ASYNC_EVENT_AUDIOGROUP_LOAD);
    });
}

// A console copy whose file does not open would be lost without a word: each says so, once, as the
// run starts. The probe opens the file as every copy will ("a+"), so it tells what they will meet.
void ReportConsoleFilesThatDoNotOpen() {
    const RunnerOptions& o = g_RunnerOptions;
    const struct {
        const char* option;
        const std::string& path;
        bool given;
        const char* lost;
    } files[] = {
        {"-output", o.outputFile, !o.outputFile.empty(), "the main console is not copied to it"},
        {"-debugoutput", o.debugOutputFile, o.debugOutputGiven,
         "the start-up log and the debug console are not copied to it"},
    };
    for (const auto& f : files) {
        if (!f.given) continue;
        if (f.path.empty()) {
            MainConsole->Output("%s was given no file name: %s\n", f.option, f.lost);
            continue;
        }
        struct stat st;
        const char* why = ::stat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "a folder, not a file" : nullptr;
        if (!why) {
            if (std::FILE* file = std::fopen(f.path.c_str(), "a+")) {
                std::fclose(file);
                continue;
            }
            why = std::strerror(errno);
        }
        MainConsole->Output("%s %s cannot be opened (%s): %s\n", f.option, f.path.c_str(), why, f.lost);
    }
}

void ApplyOptions() {
    const RunnerOptions& o = g_RunnerOptions;
    Code_SetExecution(o.codeExecution);
    g_ErrorSettings.dialogsOn = !o.noErrors;
    g_ErrorSettings.headless = o.headless;
    g_ErrorSettings.launchedByGame = g_Shell.launchedByGame;
    // Files named on the command line are opened as given, past the file layer's look-ups: the
    // put-off move of flattened names runs first where it could put one of them in place.
    for (const std::string* path : {&o.outputFile, &o.debugOutputFile, &o.inputFile})
        if (!path->empty()) LoadSave_MoveFlattenedFilesFor(*path, path != &o.inputFile || o.recording);
    Console_SetOutputFile(o.outputFile.c_str());
    Console_SetDebugOutputFile(o.debugOutputGiven ? o.debugOutputFile.c_str() : nullptr);
    if (g_Shell.firstRun) ReportConsoleFilesThatDoNotOpen();
    if (g_RunOptions.sleepMarginFromCommandLine) Timing_SetSleepMargin(o.sleepMargin);
}

// The end of the runtime's own modules, in the reverse of their start.
void ShutdownModules() {
    GameHeader_SetLibrarySetup(nullptr);
    VM_RemoveScriptCore();
    if (g_bytecodeOnly) VM_Shutdown();
    Code_Shutdown();
    Variable_ReleaseGlobalObject();
    ScriptCore_Shutdown();
    ObjectModel_Shutdown();
    GC_Shutdown();
    Code_Variable_Free();
    Variable_Free();
    Object_SetInstanceVariableCount(0);
    Instance_SetServices({});
    Code_Constant_SetMessageBox(nullptr);
    Variable_SetMessageBox(nullptr);
    Error_ResetEnvironment();
    Runner_EarlyShutdown();
}

}  // namespace

void Runner_SetBytecodeOnly(bool on) {
    g_bytecodeOnly = on;
    Code_SetCompiledBuild(!on);
}

bool Runner_BytecodeOnly() { return g_bytecodeOnly; }

// One pass of the main loop: a frame; a room code that ends the game ends the loop. A game
// without rooms has nothing to play: headless, it ends after its first frame.
static void RunnerFrame() {
    Run_Frame();
    if (!Frame_Running() || (g_RunnerOptions.headless && Room_SlotCount() == 0)) g_Run.running = false;
}

// What the data file's reader hands up: the header's data version to the graphics device, and
// once every chunk is read the asset tables' name lookups and the game-end script list, which
// every start hands over afresh (a changed game brings its own, a file without one none).
static void InstallLoadHooks() {
    GameHeader_SetAppliedHook([](const GameHeader& h) { g_GfxShell.dataMajorVersion = h.majorVersion; });
    GameData_SetWalkEndHook([] {
        ResourceFamilies_Register();
        JS_Resource_Setup();
        const std::vector<int32_t>& endCodes = g_CodeChunks.gameEndCodes;
        Game_SetEndScripts(endCodes.data(), static_cast<int32_t>(endCodes.size()));
    });
}

void Runner_InitModules() {
    GC_Init();
    Ds_Init();
    ObjectModel_Init();
    Variable_InstallObjectModel();
    ScriptCore_Init();
    Images_Init();
    Particle_Init();
    EmbeddedImageAssets_Register();
    Buffer_Init();
    AsyncSaveLoad_Init();
    Game_ResetLoadQueue();
    Date_Init();
    Object_Init();
    Object_InstallDirectory();
    Collision_Install();
    Collision_ResetRun();
    Sprite_InstallModule();
    Background_InstallModule();
    Tilemap_InstallModule();
    Shader_InstallModule();
    VertexBuffer_InitModule();
    Font_InstallModule();
    Instance_Init();
    Code_Init();
    if (g_bytecodeOnly) {
        Code_SetCompiledBuild(false);
        VM_Init();
        VM_SetTrace(g_RunOptions.trace);
    }
    // After the interpreter's start, which clears its hooks: without them its loops never see a
    // thrown exception pending, and a catch would run without the thrown value.
    VM_InstallScriptCore();
    Script_Init();
    Event_Reset();
    World_Init();
    TimeLine_Init();
    Path_Init();
    Joystick_Init(g_RunnerOptions.noDirectInput);
    Frame_Init();
    ApplyOptions();
    Room_InstallHooks();
    InstallLoadHooks();
    Input_InstallHooks();
    AudioSystem_InstallHooks(Async_PostEvent);
    AudioBuffers_Install(Async_PostEventWithBuffer);
    AsyncRequests_Install();
    // A frame installed by the host (tests) stays.
    if (!Runner_GetFrame()) Runner_SetFrame(RunnerFrame);
    InstallHooks();
    RunState_Reset();
    Runner_ProcessMessages();
}

void InitZSLFunctions() {
    for (const BuiltinFamily& family : kBuiltinFamilies) {
        StartupLog->Output("%s", family.label);
        for (void (*reg)() : family.registers)
            if (reg) reg();
    }
    StartupLog->Output("Fini\n");
}

bool Runner_StartUp() {
    g_hostExitHook = Process_CurrentExitHook();
    Process_SetExitHook(StartupExitHook);
    StartupLog->Output("Create Error Form\n");
    StartupLog->Output("*     Jaxo Games Runner v%d.%d(%d)[r%d]    *\n", kMajor, kMinor, kBuild, kRevision);
    MemoryManager::Mutex();
    Thread_SetMainThreadMarker(true);
    // The file names start each pass afresh: a game started by another may write into the
    // launching game's folder.
    LoadSave_SetParentFolder(g_Shell.parentFolder.c_str());
    bool ok = RunnerLoadGame(g_Shell.gameFileKnown ? g_Shell.gameFile.c_str() : nullptr);
    Variable_BuiltIn_SetWorkingDirectory();
    g_startTime = std::time(nullptr);
    if (ok) {
        StartupLog->Output("Get Resolution\n");
        // The registration chain runs as soon as the header is read, before the code is loaded.
        for (uint32_t tag : {DataTag("GEN8"), DataTag("GEN7"), DataTag("GENL")})
            GameData_SetChunkReader(0, tag, [](DataImage&, const DataChunk&) {
                // Before the high-score table is read from the save area the header names.
                LoadSave_ReportSaveArea();
                InitZSLFunctions();
                return true;
            });
        ok = LoadGameHeader() && GameData_CompiledRoutinesCoverCode();
    }
    if (ok) {
        StartupLog->Output("Create Window\n");
        WindowSettingsFromHeader();
        if (PlatformVideo_IsOpen()) MainWindow_Create(g_MainWindowSettings.width, g_MainWindowSettings.height);
        StartupLog->Output("Init Graphics\n");
        StartupLog->Output("GR_D3D_Init()\n");
        ok = GraphicsStarted();
    }
    if (ok) {
        StartupLog->Output("Background_InitTextures()\n");
        Background_InitTextures();
        StartupLog->Output("Sprite_InitTextures()\n");
        Sprite_InitTextures();
        StartupLog->Output("IO Init\n");
        if (g_RunnerStartHooks.inputInit) g_RunnerStartHooks.inputInit();
        // After the input start: the dialogs then take their ids from the shared counter.
        Async_Init();
        StartupLog->Output("Process Messages\n");
        Runner_ProcessMessages();
        StartupLog->Output("Splash!\n");
        Runner_ShowSplash();
        StartupLog->Output("Start Frame\n");
        if (g_RunnerStartHooks.firstFrameBegin) g_RunnerStartHooks.firstFrameBegin();
        // The particle shape textures are made at each shape's first draw.
        StartupLog->Output("Part Create Textures\n");
        StartupLog->Output("Debug Init Remote Interface\n");
        StartupLog->Output("VM Init\n");
        StartupLog->Output("Create Score Form\n");
        StartupLog->Output("Create Load Form\n");
        StartupLog->Output("Do The Work\n");
        ok = PrepareGame();
    }
    Process_SetExitHook(g_hostExitHook);
    return ok;
}

bool PrepareGame() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_InitTable();
    if (!LoadGameData()) {
        DebugConsole->Output("Failed to load the game\n");
        std::fprintf(stderr, "Failed to load the game\n");
        return false;
    }
    Variable_ResetGlobalBytes();
    // The options' draw colour holds from the start in every mode (a version-2 game start sets it
    // again).
    if (g_GameOptions.hasDrawColour) GR_SetColourWord(g_GameOptions.drawColour);
    StartupLog->Output("PrepareGame()\n");
    for (const PrepareStep& step : kPrepareSteps) {
        if (step.log) StartupLog->Output("%s", step.log);
        if (step.run && !StartStep(step.run, [&step] { StartFailed(step.failure); })) return false;
    }
    StartupLog->Output("InitGraphics() \n");
    StartupLog->Output("Finished PrepareGame() \n");
    StartupLog->Output("Run_Start\n");
    Run_Start();
    if (g_RunnerStartHooks.gameStarted) g_RunnerStartHooks.gameStarted();
    return true;
}

void Run_Start() {
    if (!g_Run.running) {
        g_Run.running = true;
        if (g_RunnerStartHooks.gameStart) g_RunnerStartHooks.gameStart();
    }
    g_Run.running = true;
    g_Run.debuggerPause = false;
    Runner_ProcessMessages();
    MainConsole->Output("**********************************.\n");
    MainConsole->Output("Entering main loop.\n");
    MainConsole->Output("**********************************.\n");
    if (g_GameHeader.debugByte == 0) Runner_StartProfiler();
}

void Runner_StartProfiler() {
    // Without -profiledump nothing is measured until the debugger switches profiling on.
    const std::string& dump = g_RunnerOptions.profileDumpFile;
    g_Profiler.Init(dump.empty() ? nullptr : dump.c_str(), static_cast<int32_t>(g_RunnerOptions.profileDumpInterval),
                    g_GameHeader.version2, g_Shell.gameFile.c_str());
}

SplashRect Splash_Fit(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight) {
    SplashRect r{0, 0, 1, 1};
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return r;
    const float a = static_cast<float>(windowWidth) / static_cast<float>(windowHeight);
    const float b = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    if (a > b) {
        r.left = (1 - b / a) / 2;
        r.right = 1 - r.left;
    } else if (a < b) {
        r.top = (1 - a / b) / 2;
        r.bottom = 1 - r.top;
    }
    return r;
}

void Runner_ShowSplash() {
    if (g_RunnerOptions.headless || !g_RunnerStartHooks.splashFrame) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(GetGameDirectory() + "splash.png", ec)) return;
    for (int i = 0; i < kSplashFrames; ++i) {
        g_RunnerStartHooks.splashFrame(i, kSplashFrames);
        Runner_ProcessMessages();
    }
}

void Runner_StopInputAndSound() {
    if (g_RunnerStartHooks.inputEnd) g_RunnerStartHooks.inputEnd();
    if (g_RunnerStartHooks.soundEnd) g_RunnerStartHooks.soundEnd();
    g_Profiler.DumpAtExit();
}

void Runner_Shutdown() {
    // touch gestures (input)
    // Live rooms and carried instances first: the instances they hold leave with them.
    Room_FreeAll();
    Extension_Shutdown();
    C3DModel_FreeAll();
    Legacy3D_Reset();
    Frame_Shutdown();
    Debug_Shutdown();
    World_Shutdown();
    if (Runner_GetFrame() == RunnerFrame) Runner_SetFrame(nullptr);
    // Instances are collected objects themselves: they leave before the collector frees the rest.
    Instance_Shutdown();
    GC_Reset();
    GC_FreeAllObjects();
    // Running transfers end and the request records go before the maps they hold.
    Async_Shutdown();
    Ds_Shutdown();
    AchievementCache_Save();
    AchievementCache_Clear();
    // the high-score file
    SocketTable_Shutdown();
    Steam_Shutdown();
    Code_Constant_Free();
    Code_Function_Free();
    MpGrid_FreeAll();
    // rooms
    g_Run.stepCounter = 0;
    // persistent-instance lists
    ObjectLists_Free();
    Object_FreeAll();
    // particle systems; sprites; vertex formats; backgrounds; textures
    Particle_Shutdown();
    Sprite_Free();
    // Vertex buffers a game left: their device buffers go while the device still stands. The
    // formats go after the buffers drawn in them, and a game run next numbers its own from the start.
    VertexBuffer_FreeAll();
    VertexFormat_ResetBuild();
    VertexFormat_FreeAll();
    Background_Free();
    // Every texture left (pages, surfaces, those scripts made) while the device still stands.
    GR_Texture_FreeAll();
    Script_Free();
    Variable_BuiltIn_Free();
    // fonts, draw font and colour; push notifications; open files
    Font_Shutdown();
    Text_ResetState();
    TimeLine_Shutdown();
    Path_FreeAll();
    GameData_Free();
    // sounds
    g_Profiler.Shutdown();
    // GPU state
    RoomRender_ShutdownGraphics();
    MainWindow_Destroy();
    Images_Shutdown();
    Joystick_Shutdown();
    World_Shutdown();
    Misc_ResetServices();
    AsyncSaveLoad_Shutdown();
    Buffer_Shutdown();
    Date_Shutdown();
}

void Runner_FreeRunTexts() {
    RunState_FreeCaptions();
    g_Shell.gameFile.clear();
    g_Shell.gameFileKnown = false;
    g_Shell.gameDirectory.clear();
    g_Shell.gameDirectoryCached = false;
    RunState_ResetAppSurface();
    // The global script object goes and the object pool is purged with the runtime's modules.
    ShutdownModules();
    PlatformEvents_Flush();
}

void RunState_Reset() {
    RunState_FreeCaptions();
    g_Run = RunState{};
    g_World = WorldState{};
    // Without a stray apostrophe after the blank: the caption reads "Score: 120", not "Score: '120".
    g_Run.captionScore = StringRecord::New("Score: ");
    g_Run.captionLives = StringRecord::New("Lives: ");
    g_Run.captionHealth = StringRecord::New("Health: ");
}
