// box2d_loader.cpp - the rigid-body library loaded the first time the physics code calls into it,
// not at every start. Linked at start, the library brought the C++ runtime's shared library and
// the unwinder's with it: three more objects mapped and relocated (1,700 symbol look-ups, a fifth
// of a one-room game's start-up) by every run, physics or not.
//
// The program's calls into the library go to small stubs named after the library's entry points
// (their linkage names). A stub jumps through its slot; an empty slot means the library is not
// loaded yet, so the stub loads it (every slot filled at once), its arguments kept, and jumps. A
// call to an entry point missing from the list below does not link (an undefined reference to
// that linkage name): add the name to the list. (Tests and benchmarks that call the library
// themselves link it as well.)
#if defined(RUNNER_BOX2D_SONAME)
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"
#include "runtime/support/error.h"

// The library's entry points the program calls, by linkage name (a stub for each).
#define BOX2D_ENTRY_POINTS(X) \
    X(_Z13b2TestOverlapPK7b2ShapeiS1_iRK11b2TransformS4_) \
    X(_Z17b2LinearStiffnessRfS_ffPK6b2BodyS2_) \
    X(_Z18b2AngularStiffnessRfS_ffPK6b2BodyS2_) \
    X(_ZN11b2EdgeShape11SetTwoSidedERK6b2Vec2S2_) \
    X(_ZN12b2ChainShape10CreateLoopEPK6b2Vec2i) \
    X(_ZN12b2ChainShape11CreateChainEPK6b2Vec2iRS1_S3_) \
    X(_ZN12b2WheelJoint10SetDampingEf) \
    X(_ZN12b2WheelJoint11EnableMotorEb) \
    X(_ZN12b2WheelJoint12SetStiffnessEf) \
    X(_ZN12b2WheelJoint13SetMotorSpeedEf) \
    X(_ZN12b2WheelJoint17SetMaxMotorTorqueEf) \
    X(_ZN14b2PolygonShape3SetEPK6b2Vec2i) \
    X(_ZN14b2PolygonShape8SetAsBoxEff) \
    X(_ZN14b2WeldJointDef10InitializeEP6b2BodyS1_RK6b2Vec2) \
    X(_ZN15b2DistanceJoint12SetMaxLengthEf) \
    X(_ZN15b2DistanceJoint12SetMinLengthEf) \
    X(_ZN15b2DistanceJoint9SetLengthEf) \
    X(_ZN15b2FrictionJoint11SetMaxForceEf) \
    X(_ZN15b2FrictionJoint12SetMaxTorqueEf) \
    X(_ZN15b2RevoluteJoint11EnableLimitEb) \
    X(_ZN15b2RevoluteJoint11EnableMotorEb) \
    X(_ZN15b2RevoluteJoint13SetMotorSpeedEf) \
    X(_ZN15b2RevoluteJoint17SetMaxMotorTorqueEf) \
    X(_ZN15b2RevoluteJoint9SetLimitsEff) \
    X(_ZN15b2WheelJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_) \
    X(_ZN15b2WorldManifold10InitializeEPK10b2ManifoldRK11b2TransformfS5_f) \
    X(_ZN16b2PrismaticJoint11EnableMotorEb) \
    X(_ZN16b2PrismaticJoint13SetMotorSpeedEf) \
    X(_ZN16b2PrismaticJoint16SetMaxMotorForceEf) \
    X(_ZN16b2PulleyJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_S4_S4_f) \
    X(_ZN18b2DistanceJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_) \
    X(_ZN18b2FrictionJointDef10InitializeEP6b2BodyS1_RK6b2Vec2) \
    X(_ZN18b2RevoluteJointDef10InitializeEP6b2BodyS1_RK6b2Vec2) \
    X(_ZN19b2PrismaticJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_) \
    X(_ZN6b2Body10SetEnabledEb) \
    X(_ZN6b2Body11SetMassDataEPK10b2MassData) \
    X(_ZN6b2Body12SetTransformERK6b2Vec2f) \
    X(_ZN6b2Body13CreateFixtureEPK12b2FixtureDef) \
    X(_ZN6b2Body13ResetMassDataEv) \
    X(_ZN6b2Body14DestroyFixtureEP9b2Fixture) \
    X(_ZN6b2Body16SetFixedRotationEb) \
    X(_ZN6b2Body7SetTypeE10b2BodyType) \
    X(_ZN6b2Draw8SetFlagsEj) \
    X(_ZN6b2DrawC2Ev) \
    X(_ZN7b2World10CreateBodyEPK9b2BodyDef) \
    X(_ZN7b2World11ClearForcesEv) \
    X(_ZN7b2World11CreateJointEPK10b2JointDef) \
    X(_ZN7b2World11DestroyBodyEP6b2Body) \
    X(_ZN7b2World12DestroyJointEP7b2Joint) \
    X(_ZN7b2World12SetDebugDrawEP6b2Draw) \
    X(_ZN7b2World16SetContactFilterEP15b2ContactFilter) \
    X(_ZN7b2World18SetContactListenerEP17b2ContactListener) \
    X(_ZN7b2World4StepEfii) \
    X(_ZN7b2World9DebugDrawEv) \
    X(_ZN7b2WorldC1ERK6b2Vec2) \
    X(_ZN7b2WorldD1Ev) \
    X(_ZN9b2Fixture8RefilterEv) \
    X(_ZNK11b2EdgeShape11ComputeAABBEP6b2AABBRK11b2Transformi) \
    X(_ZNK11b2EdgeShape11ComputeMassEP10b2MassDataf) \
    X(_ZNK11b2EdgeShape13GetChildCountEv) \
    X(_ZNK11b2EdgeShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi) \
    X(_ZNK11b2EdgeShape9TestPointERK11b2TransformRK6b2Vec2) \
    X(_ZNK12b2ChainShape11ComputeAABBEP6b2AABBRK11b2Transformi) \
    X(_ZNK12b2ChainShape11ComputeMassEP10b2MassDataf) \
    X(_ZNK12b2ChainShape12GetChildEdgeEP11b2EdgeShapei) \
    X(_ZNK12b2ChainShape13GetChildCountEv) \
    X(_ZNK12b2ChainShape5CloneEP16b2BlockAllocator) \
    X(_ZNK12b2ChainShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi) \
    X(_ZNK12b2ChainShape9TestPointERK11b2TransformRK6b2Vec2) \
    X(_ZNK12b2WheelJoint14GetMotorTorqueEf) \
    X(_ZNK12b2WheelJoint19GetJointTranslationEv) \
    X(_ZNK12b2WheelJoint20GetJointAngularSpeedEv) \
    X(_ZNK13b2CircleShape11ComputeAABBEP6b2AABBRK11b2Transformi) \
    X(_ZNK13b2CircleShape11ComputeMassEP10b2MassDataf) \
    X(_ZNK13b2CircleShape13GetChildCountEv) \
    X(_ZNK13b2CircleShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi) \
    X(_ZNK13b2CircleShape9TestPointERK11b2TransformRK6b2Vec2) \
    X(_ZNK13b2PulleyJoint10GetLengthAEv) \
    X(_ZNK13b2PulleyJoint10GetLengthBEv) \
    X(_ZNK13b2PulleyJoint16GetGroundAnchorAEv) \
    X(_ZNK13b2PulleyJoint16GetGroundAnchorBEv) \
    X(_ZNK14b2PolygonShape11ComputeAABBEP6b2AABBRK11b2Transformi) \
    X(_ZNK14b2PolygonShape11ComputeMassEP10b2MassDataf) \
    X(_ZNK14b2PolygonShape13GetChildCountEv) \
    X(_ZNK14b2PolygonShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi) \
    X(_ZNK14b2PolygonShape9TestPointERK11b2TransformRK6b2Vec2) \
    X(_ZNK15b2FrictionJoint11GetMaxForceEv) \
    X(_ZNK15b2FrictionJoint12GetMaxTorqueEv) \
    X(_ZNK15b2RevoluteJoint13GetJointAngleEv) \
    X(_ZNK15b2RevoluteJoint13GetLowerLimitEv) \
    X(_ZNK15b2RevoluteJoint13GetUpperLimitEv) \
    X(_ZNK15b2RevoluteJoint14GetMotorTorqueEf) \
    X(_ZNK15b2RevoluteJoint14IsLimitEnabledEv) \
    X(_ZNK16b2PrismaticJoint13GetJointSpeedEv) \
    X(_ZNK16b2PrismaticJoint13GetMotorForceEf) \
    X(_ZNK16b2PrismaticJoint19GetJointTranslationEv) \
    X(_ZNK6b2Draw8GetFlagsEv) \
    X(_ZNK7b2World9QueryAABBEP15b2QueryCallbackRK6b2AABB)

// Each entry point's address in the library, null until it is loaded (read by the stubs).
#define BOX2D_SLOT(name) __attribute__((visibility("hidden"))) void* Box2DSlot_##name = nullptr;
extern "C" {
BOX2D_ENTRY_POINTS(BOX2D_SLOT)
}
#undef BOX2D_SLOT

namespace {

// The library's own forms of the members defined below.
void* g_libraryShouldCollide = nullptr;
void* g_libraryPolygonClone = nullptr;
void* g_libraryCircleClone = nullptr;
void* g_libraryEdgeClone = nullptr;
void* g_libraryChainDestroy = nullptr;

struct Box2DEntryPoint {
    const char* name;
    void** slot;
};

const Box2DEntryPoint kBox2DEntryPoints[] = {
#define BOX2D_ENTRY(name) {#name, &Box2DSlot_##name},
    BOX2D_ENTRY_POINTS(BOX2D_ENTRY)
#undef BOX2D_ENTRY
    {"_ZN15b2ContactFilter13ShouldCollideEP9b2FixtureS1_", &g_libraryShouldCollide},
    {"_ZNK14b2PolygonShape5CloneEP16b2BlockAllocator", &g_libraryPolygonClone},
    {"_ZNK13b2CircleShape5CloneEP16b2BlockAllocator", &g_libraryCircleClone},
    {"_ZNK11b2EdgeShape5CloneEP16b2BlockAllocator", &g_libraryEdgeClone},
    {"_ZN12b2ChainShapeD2Ev", &g_libraryChainDestroy},
};

std::once_flag g_box2dLoaded;

void LoadBox2D() {
    std::string error;
    void* library = DynamicLibrary_Open(RUNNER_BOX2D_SONAME, &error);
    for (const Box2DEntryPoint& e : kBox2DEntryPoints) {
        void* address = library ? DynamicLibrary_Symbol(library, e.name) : nullptr;
        if (!address) {
            if (error.empty()) error = std::string(e.name) + " not found";
            Error_Runtime("The physics library %s could not be loaded: %s", RUNNER_BOX2D_SONAME, error.c_str());
            // A captured error returns: there is nothing the call could go on with.
            std::fprintf(stderr, "The physics library %s could not be loaded: %s\n", RUNNER_BOX2D_SONAME, error.c_str());
            std::abort();
        }
        *e.slot = address;
    }
    // The library stays loaded for the rest of the run (its worlds live in it).
}

}  // namespace

// Called by a stub that found its slot empty; every slot is filled when it returns.
extern "C" __attribute__((visibility("hidden"))) void Box2DLoader_Load() { std::call_once(g_box2dLoaded, LoadBox2D); }

namespace {
template <typename Routine>
Routine LibraryRoutine(void* const& slot) {
    Box2DLoader_Load();
    return reinterpret_cast<Routine>(slot);
}
}  // namespace

// The library's member that decides where its class's tables of virtual members and type record
// are made (the first one not defined in its header), defined here as a call of the library's own:
// the tables are then made in this program, where they were looked up in the library at start.
bool b2ContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    return LibraryRoutine<bool (*)(b2ContactFilter*, b2Fixture*, b2Fixture*)>(g_libraryShouldCollide)(this, a, b);
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const {
    return LibraryRoutine<b2Shape* (*)(const b2PolygonShape*, b2BlockAllocator*)>(g_libraryPolygonClone)(this, allocator);
}

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const {
    return LibraryRoutine<b2Shape* (*)(const b2CircleShape*, b2BlockAllocator*)>(g_libraryCircleClone)(this, allocator);
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const {
    return LibraryRoutine<b2Shape* (*)(const b2EdgeShape*, b2BlockAllocator*)>(g_libraryEdgeClone)(this, allocator);
}

// The library's destructor of the chain's own part (its vertices); the base part has nothing.
b2ChainShape::~b2ChainShape() { LibraryRoutine<void (*)(b2ChainShape*)>(g_libraryChainDestroy)(this); }

// x86-64: a stub keeps every register that may carry an argument (six integer registers, %rax
// for variadic calls, eight vector registers) across the load, and leaves the stack as it found
// it, so the call goes on as if it had gone straight to the library.
asm(R"(
    .pushsection .text
    .p2align 4
    .type Box2DLoader_LoadKeepingArguments, @function
Box2DLoader_LoadKeepingArguments:
    pushq %rbp
    movq %rsp, %rbp
    subq $200, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    call Box2DLoader_Load
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    leave
    ret
    .size Box2DLoader_LoadKeepingArguments, .-Box2DLoader_LoadKeepingArguments
    .popsection
)");

#define BOX2D_STUB(name)                                  \
    ".globl " #name "\n"                                  \
    ".type " #name ", @function\n"                        \
    ".p2align 4\n" #name ":\n"                            \
    "    endbr64\n"                                       \
    "    movq Box2DSlot_" #name "(%rip), %r11\n"          \
    "    testq %r11, %r11\n"                              \
    "    jz 1f\n"                                         \
    "    jmpq *%r11\n"                                    \
    "1:  call Box2DLoader_LoadKeepingArguments\n"         \
    "    jmpq *Box2DSlot_" #name "(%rip)\n"               \
    ".size " #name ", .-" #name "\n"

asm(".pushsection .text\n" BOX2D_ENTRY_POINTS(BOX2D_STUB) ".popsection\n");

#endif  // RUNNER_BOX2D_SONAME (elsewhere the programs link the library)
