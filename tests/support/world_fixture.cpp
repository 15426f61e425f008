// world_fixture.cpp - the shared set-up of the world tests.
#include "support/world_fixture.h"

#include "runtime/code/code_chunks.h"

// Builds a small object world for each test and takes it down again. CodeLink_SetFill registers a
// callback that offers sixteen numbered routines as compiled code, and each routine logs its call
// with the event context before it runs the test's behaviour. The log and the behaviour are static
// because the routines are plain functions with no fixture pointer. LoadObjects goes through a
// real data image, so definitions take the loader's own path before instances are made.
std::vector<EventCall> WorldFixture::calls;
std::function<void(int, CInstance*, CInstance*)> WorldFixture::behaviour;

namespace {

CompiledScriptEntry g_entries[WorldFixture::kRoutines];
std::string g_names[WorldFixture::kRoutines];

int32_t IdOf(CInstance* inst) { return inst ? inst->id : -1; }

template <int N>
void Routine(CInstance* self, CInstance* other) {
    WorldFixture::calls.push_back({N, IdOf(self), IdOf(other), Event_CurrentType(), Event_CurrentNumber(),
                                   Event_CurrentObject()});
    if (WorldFixture::behaviour) WorldFixture::behaviour(N, self, other);
}

// The name is stored before its entry takes c_str(), and the comma fold keeps that order for N = 0
// to 15. The strings are file-level, so the pointers outlive the call.
template <int... N>
void FillEntries(std::integer_sequence<int, N...>) {
    ((g_names[N] = "zsl_Object_test_" + std::to_string(N),
      g_entries[N] = CompiledScriptEntry{g_names[N].c_str(), nullptr, Routine<N>}),
     ...);
}

void WorldFixtureFillLink(CompiledCodeLink* link) {
    FillEntries(std::make_integer_sequence<int, WorldFixture::kRoutines>());
    link->entryCount = WorldFixture::kRoutines;
    link->scripts = g_entries;
}

}  // namespace

void WorldFixture::SetUp() {
    RuntimeErrorFixture::SetUp();
    calls.clear();
    behaviour = nullptr;
    g_World = WorldState{};
    Instance_SetServices({});
    Instance_SetOptions({});
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    Code_Init();
    Code_SetCompiledBuild(true);
    CodeLink_SetFill(WorldFixtureFillLink);
    ASSERT_TRUE(CodeLink_Create());
    Event_Reset();
}

void WorldFixture::TearDown() {
    behaviour = nullptr;
    Instance_Shutdown();
    // Drops the pointers without deleting them, once Instance_Shutdown has run.
    instances.clear();
    ObjectLists_Free();
    Object_FreeAll();
    Code_Shutdown();
    CodeLink_Free();
    CodeLink_SetFill(nullptr);
    ObjectModel_Shutdown();
    Object_SetInstanceVariableCount(0);
    Instance_SetServices({});
    g_World = WorldState{};
    Event_Reset();
    RuntimeErrorFixture::TearDown();
}

void WorldFixture::LoadObjects(const std::vector<std::optional<datafile::ObjectRecord>>& objects, int formatVersion) {
    datafile::Writer w;
    datafile::WriteObjects(w, objects, formatVersion);
    image = DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(image.ParseFrame(&chunks, &error)) << error;
    for (const DataChunk& c : chunks)
        if (c.tag == DataTag("OBJT")) {
            ASSERT_TRUE(Object_Load(image, c, formatVersion));
        }
    // The lists are built after loading, from the definitions now in the object table.
    ObjectLists_Build();
}

CInstance* WorldFixture::NewInstance(int32_t objectIndex, float x, float y) {
    // The id is raised before use, so the first instance of a test gets 100001.
    auto* inst = new CInstance(x, y, ++nextId, objectIndex, true);
    instances.push_back(inst);
    return inst;
}
