// extension.h - the data file's extension packages: the EXTN chunk read into a tree of packages,
// files, functions and constants; every function defined in the native-library layer when the
// game is prepared; each file's initialisation and finalisation functions run at game start and
// end; the name look-up that gives script code a function id, and the call by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataImage;
struct DataChunk;
struct RValue;

constexpr int32_t EXTENSION_ARG_TEXT = 1;
constexpr int32_t EXTENSION_ARG_REAL = 2;
constexpr int32_t EXTENSION_MAX_ARG_KINDS = 16;
// The convention kind that stands for the C calling convention; any other is standard-call.
constexpr int32_t EXTENSION_C_CONVENTION = 12;

class CExtensionConstant {
public:
    std::string name;
    std::string value;
};

class CExtensionPackage;

class CExtensionFunction {
public:
    std::string name;          // script-visible (may be empty)
    std::string externalName;  // the symbol in the library
    int32_t conventionKind = 0;
    int32_t id = 0;
    int32_t argCount = -1;
    int32_t returnKind = EXTENSION_ARG_REAL;
    CExtensionPackage* package = nullptr;

    // Indexes past the 16th are ignored on write and read as real.
    void SetArgKind(int32_t index, int32_t kind);
    int32_t ArgKind(int32_t index) const;

private:
    int32_t m_argKinds[EXTENSION_MAX_ARG_KINDS] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

class CExtensionFile {
public:
    std::string fileName;
    uint32_t kind = 0;
    std::string initName;
    std::string finalName;
    std::vector<CExtensionFunction> functions;
    std::vector<CExtensionConstant> constants;
};

class CExtensionPackage {
public:
    CExtensionPackage();
    std::string maker;
    std::string second;
    std::string third;
    std::vector<CExtensionFile> files;
};

// The chunk walker's reader for "EXTN": false (with the damage message) for a damaged chunk. An
// id outside 0 to INT32_MAX less the extension base is named on the console: no call can reach it.
bool Extension_Load(const DataImage& image, const DataChunk& chunk);
// Drops the excluded packages, registers the constants and defines every function under its id
// (ids no call can reach are left out); true. Safe on any chunk Extension_Load took: a library is
// opened only from the save area or the game's folder.
bool Extension_Prepare();
// Run each file's initialisation (finalisation) function: a script of that name, else the
// package's own function. False (after a fatal report) when one cannot be run.
bool Extension_Initialise();
bool Extension_Finalise();
// The id of the first function with exactly that script-visible name, or -1.
int32_t Extension_Find(const char* name);
// Whether a package declares a function under `id` (excluded packages count until preparing drops
// them: the code is checked while the data file loads).
bool Extension_Declares(int32_t id);
// Calls function `id`; false when no function is defined under it (the result is left alone).
bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result);

// The package table, for the writers of tests and tools.
int32_t Extension_PackageCount();
const CExtensionPackage* Extension_Package(int32_t index);

// Joins the chunk walk and the function-name look-up and call; start-up calls it.
void Extension_InstallModule();
// Forgets every package (start-up runs twice in one process).
void Extension_Shutdown();
