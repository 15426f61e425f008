// debug_commands.cpp - decoding and answering the debugger's requests (see debug_commands.h).
#include "net/debugger/debug_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "datafile/debug_info.h"
#include "datafile/profiler.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "net/debugger/debug_code.h"
#include "net/debugger/debug_ds.h"
#include "net/debugger/debug_state.h"
#include "net/debugger/debug_writers.h"
#include "net/socket/socket.h"
#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/thread.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_debug.h"

namespace {

// The unit of the page number in BuffersCommand: page 3 starts at byte 3072.
constexpr int32_t kBufferPageBytes = 1024;
// Caps the rows sent per array in one reply; a debugger reads a longer array by asking again with
// a higher start row.
constexpr int32_t kArrayRowsAtOnce = 10;

// ----- breakpoints (command 9) -----

// The instruction start of interpreted code that an address names, or null: the debugger names
// instructions by address, and only addresses inside code the runner knows may be written.
uint8_t* InstructionAt(uint64_t address) {
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        VMBuffer* bytecode = code->bytecode;
        // Code without bytecode has no address range to compare, so it is passed over before its
        // start is taken.
        if (!bytecode || !bytecode->code || bytecode->length <= 0) continue;
        const auto start = reinterpret_cast<uintptr_t>(bytecode->code);
        if (address < start || address >= start + uint64_t(bytecode->length)) continue;
        const uint64_t offset = address - start;
        // Instructions start on 4-byte words: offset 6 gives 6 & 3 = 2 and is refused, while
        // offset 12 goes on to be looked up as word 3.
        if (offset & 3) return nullptr;
        // The break word needs the routines made from the code as the game wrote it.
        if (!bytecode->routines) bytecode->Prepare();
        // A zero in offsetMap marks a word that starts no instruction, such as an operand. The
        // first word is exempt from the test, since zero is no sign against it.
        if (offset != 0 && bytecode->offsetMap[offset / 4] == 0) return nullptr;
        return const_cast<uint8_t*>(bytecode->code) + offset;
    }
    return nullptr;
}

// A condition's code block, kept whole: its names are resolved, and the code verified, each time
// it runs, in the code the breakpoint stops (whose locals it may name). Only its shape is
// checked here.
bool ReadCondition(DebugRequest& r, uint32_t size, const uint8_t** out) {
    *out = nullptr;
    // No condition is a success with a null `out`. The caller tells this from a refused condition
    // by the size, which is nonzero only for the latter.
    if (size == 0) return true;
    const uint8_t* bytes;
    if (!r.Bytes(size, &bytes)) return false;
    // The check runs on a request of its own over just these bytes, so a block with wrong lengths
    // cannot read on into the next breakpoint's entry.
    DebugRequest block(bytes, size);
    std::string why;
    if (!DebugCode_CheckShape(block, &why)) {
        DebugConsole->Output("Debugger: breakpoint condition refused (%s)\n", why.c_str());
        // A refused condition still returns true: its bytes are already consumed, so the next
        // entry lines up and the rest of the list can be handled. False is kept for a request that
        // ends early.
        return true;
    }
    // The packet's bytes are copied because the condition has to outlast the request. The caller
    // owns the copy until VM_SetBreakpoint accepts it.
    auto* copy = new uint8_t[size];
    std::copy(bytes, bytes + size, copy);
    *out = copy;
    return true;
}

// Reads and applies the entries one by one, so when the request ends early the breakpoints set or
// cleared before that point stay as they are. On each path a condition is either taken over by the
// breakpoint table or dropped here, never both.
bool SetBreakpoints(DebugRequest& r) {
    uint32_t count;
    if (!r.U32(&count)) return false;
    const bool version2 = Debug_State().version2;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address;
        uint32_t set;
        if (!r.U64(&address) || !r.U32(&set)) return false;
        uint32_t conditionSize = 0;
        const uint8_t* condition = nullptr;
        bool refused = false;
        // Only the version 2 protocol carries a condition size and block in each entry. Reading
        // them for an older debugger would take the next entry's address as a size.
        if (version2) {
            if (!r.U32(&conditionSize)) return false;
            if (!ReadCondition(r, conditionSize, &condition)) return false;
            // A condition that failed its checks refuses the breakpoint: it would stop nowhere useful.
            refused = conditionSize != 0 && !condition;
        }
        // The address is looked up only after the whole entry has been read, so an unknown address
        // skips this entry without putting the reader out of step.
        uint8_t* at = InstructionAt(address);
        if (!at) {
            DebugConsole->Output("Debugger: no instruction at %016llX\n", static_cast<unsigned long long>(address));
            Debug_DropCondition(condition);
            continue;
        }
        if (!set) {
            // Clearing hands back the condition the breakpoint held, which is released here. The
            // one sent along with a clear request has no use and is released as well.
            Debug_DropCondition(VM_ClearBreakpoint(at));
            Debug_DropCondition(condition);
            continue;
        }
        // One breakpoint per address: the first keeps its condition; a full table takes no more.
        if (refused || VM_FindBreakpoint(at) || !VM_SetBreakpoint(at, static_cast<int32_t>(conditionSize), condition))
            Debug_DropCondition(condition);
    }
    return true;
}

// ----- sub-commands -----

// The memory manager's bytes in use (the debugger's own replies are not among them).
uint32_t HeapBytes() {
    const int64_t bytes = MemoryManager::TotalHeapBytes();
    // The reply field is 32 bits wide, so the total is held to its range instead of wrapping: 5
    // GiB is sent as 4294967295, and a negative total as 0.
    return bytes < 0 ? 0u : bytes > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

void WriteProfilerBlock(DebugReply& reply) {
    Buffer_Standard block(256, eBuffer_Grow, 1);
    g_Profiler.WriteToBuffer(&block);
    // Only the bytes up to the cursor are sent, not the buffer's capacity, which starts at 256 and
    // grows as the profiler writes.
    reply.Bytes(block.m_data, static_cast<size_t>(block.m_cursor));
}

// Answers the regular poll and drains what has gathered since the last one: samples, messages and
// captured console text are each cleared once written, so they are reported once. `value` is sent
// back unchanged.
bool StatusCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t value;
    int32_t flags;
    if (!r.U32(&value) || !r.S32(&flags)) return false;
    DebugState& state = Debug_State();
    reply.U32(state.paused ? 1 : 0);
    reply.U32(value);
    if (state.version2) {
        reply.U32(static_cast<uint32_t>(state.samples.size()));
        for (float f : state.samples) reply.F32(f);
        reply.S32(0);
        state.samples.clear();
    } else {
        // Older debuggers get one whole-number average in place of the list: a total of 250 over 4
        // samples is sent as 62. The test on the count avoids a division by zero when no sample
        // has come in since the last poll.
        reply.S32(state.sampleCount > 0 ? static_cast<int32_t>(state.sampleTotal / state.sampleCount) : 0);
        state.sampleTotal = 0;
        state.sampleCount = 0;
    }
    reply.U32(HeapBytes());
    reply.U64(0);
    if (state.version2) {
        reply.U16(static_cast<uint16_t>(state.messages.size()));
        for (const DebugMessage& m : state.messages) {
            reply.U16(m.category);
            reply.Text(m.text);
        }
        state.messages.clear();
        state.messagesOverflowed = false;
    }
    reply.Text(state.capture);
    state.capture.clear();
    WriteProfilerBlock(reply);
    // The switch is thrown after the profiler block is written, so this reply still holds what was
    // gathered under the previous setting.
    g_Profiler.SetEnabled((flags & 1) != 0);
    return true;
}

bool InstancesCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t count;
    // Each id takes 4 bytes, so a count that passes guarantees the unchecked reads in the loop.
    // With 10 bytes left, 2 ids are accepted and 3 refused. Dividing the remainder, not
    // multiplying the count, leaves no product that could wrap.
    if (!r.U32(&count) || count > r.Remaining() / 4) return false;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        r.U32(&id);
        reply.U32(id);
        CInstance* inst = CInstance_FindById(static_cast<int32_t>(id));
        // The flag tells the debugger whether instance data follows; an id with no instance is
        // answered by the id and 0 alone.
        reply.U32(inst ? 1 : 0);
        if (inst) Debug_WriteInstance(reply, inst, Debug_State().version2);
    }
    return true;
}

bool ObjectsCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t count;
    if (!r.U32(&count) || count > r.Remaining() / 8) return false;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t pointer = 0;
        r.U64(&pointer);
        reply.U64(pointer);
        // This is only a cast of a number the debugger sent. Nothing may be read through it until
        // Debug_KnownPointer has accepted it.
        auto* object = reinterpret_cast<JXObjectBase*>(static_cast<uintptr_t>(pointer));
        // Only an object this connection was shown while the game holds still is read (an
        // instance among them: self and other go as object values in some games).
        const bool known = Debug_KnownPointer(object, KIND_OBJECT);
        reply.U32(known ? 1 : 0);
        if (known) Debug_WriteStructMembers(reply, object);
    }
    return true;
}

bool WatchesCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t count;
    // This bounds the count only roughly, as each watch also has a text and a code block of
    // varying length. The reads in the loop therefore keep their own checks.
    if (!r.U32(&count) || count > r.Remaining() / 8) return false;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id;
        std::string source;
        if (!r.U32(&id) || !r.Text(&source)) return false;
        RValue value;
        Value_InitUndefined(&value);
        // The result is not tested: a watch that fails leaves the text "Unable to evaluate" in
        // `value`, which is sent like any other value. Only a request that ran out of bytes, seen
        // through Failed, ends the command.
        DebugCode_Evaluate(r, &value);
        if (r.Failed()) {
            Value_Free(&value);
            return false;
        }
        reply.U32(id);
        Debug_WriteValue(reply, &value);
        Value_Free(&value);
    }
    return true;
}

void WriteLocals(DebugReply& reply, JXScriptObject* locals) {
    // The number of locals is not known until the unset slots have been skipped, so room for it is
    // reserved here and filled in by Patch at the end. Without a locals object the count stays 0.
    const size_t at = reply.Placeholder();
    uint32_t n = 0;
    if (locals && locals->slots) {
        for (int32_t i = 0; i < locals->slotCount; ++i) {
            if (locals->slots[i].Kind() == KIND_UNSET) continue;
            // The id follows the slot's index, not its place in the reply: if slot 1 is unset, the
            // ids sent are 200000 and 200002.
            reply.S32(200000 + i);
            Debug_WriteValue(reply, &locals->slots[i]);
            ++n;
        }
    }
    reply.Patch(at, n);
}

void WriteSelfOrOther(DebugReply& reply, CInstance* inst) {
    // Where the code format is generational, the instance goes out as an object value; otherwise
    // as its plain id, with 0 for none. The value is put together by hand around `inst` and never
    // freed, so it only borrows the instance.
    if (g_CodeFormat.generational) {
        RValue v;
        Value_InitUndefined(&v);
        v.kind = KIND_OBJECT;
        v.obj = inst;
        Debug_WriteValue(reply, &v);
    } else {
        reply.U32(inst ? static_cast<uint32_t>(inst->id) : 0u);
    }
}

void WriteRoomInstances(DebugReply& reply, bool wanted) {
    if (Debug_Services().writeRoomInstanceIds)
        Debug_Services().writeRoomInstanceIds(reply, wanted);
    else
        reply.U32(0);
}

// The layout depends on the pause state, sent first: a running game answers with globals, ds
// counts and room instances only, while a paused one adds the current call, its variables and the
// GPU state. In `flags`, bit 1 asks for room instances, 2 for GPU state, 8 for globals, 0x10 for
// locals, 0x20 for self and 0x40 for the call stack.
bool StateCommand(DebugReply& reply, DebugRequest& r) {
    int32_t flags;
    if (!r.S32(&flags)) return false;
    DebugState& state = Debug_State();
    reply.U32(state.paused ? 1 : 0);
    if (!state.paused) {
        Debug_WriteGlobals(reply, (flags & 8) != 0, state.version2);
        Debug_WriteDsCounts(reply);
        WriteRoomInstances(reply, (flags & 1) != 0);
        return true;
    }
    reply.U32(HeapBytes());
    reply.U64(0);
    VMDebugCall call;
    if (VM_DebugCurrentCall(&call)) {
        reply.Pointer(call.codeStart);
        reply.U32(static_cast<uint32_t>(call.position));
        WriteSelfOrOther(reply, call.self);
        WriteSelfOrOther(reply, call.other);
        // Without its flag the locals section is left out entirely, with no zero count in its
        // place, and the call stack below is treated alike. The debugger must parse the reply by
        // the flags it sent. Self differs: its 1 or 0 is written either way.
        if (flags & 0x10) WriteLocals(reply, call.locals);
        if ((flags & 0x20) && call.self) {
            reply.U32(1);
            Debug_WriteInstance(reply, call.self, state.version2);
        } else {
            reply.U32(0);
        }
        if (flags & 0x40) Debug_WriteCallStack(reply, VM_CurrentContext(), true);
    } else {
        // With no call to show, all bits set stand where the code pointer would be, and the
        // position, self and other fields are left out.
        reply.U64(~uint64_t(0));
    }
    Debug_WriteGlobals(reply, (flags & 8) != 0, state.version2);
    // This is the same captured text StatusCommand sends; whichever command comes first takes it.
    reply.Text(state.capture);
    state.capture.clear();
    Debug_WriteDsCounts(reply);
    WriteRoomInstances(reply, (flags & 1) != 0);
    Debug_WriteGPUState(reply, (flags & 2) != 0);
    reply.U32(0);  // the id table of flag bit 2: none kept
    reply.Text(state.pendingError);
    state.pendingError.clear();
    return true;
}

bool ArraysCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t count;
    // Each entry is an 8-byte pointer and a 4-byte start row, 12 bytes in all, which is why the
    // reads below need no check.
    if (!r.U32(&count) || count > r.Remaining() / 12) return false;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t pointer = 0;
        int32_t start = 0;
        r.U64(&pointer);
        r.S32(&start);
        reply.U64(pointer);
        auto* array = reinterpret_cast<ArrayRecord*>(static_cast<uintptr_t>(pointer));
        // An unknown pointer counts as an array of 0 rows. Both branches below then give `sent` 0,
        // so the row loop never touches `array`.
        const int32_t rows = Debug_KnownPointer(array, KIND_ARRAY) ? array->rowCount : 0;
        int32_t sent;
        if (start >= 0) {
            // With 25 rows, start 0 sends 10, start 20 sends the last 5, and start 30 gives -5,
            // which is clamped to 0.
            sent = std::clamp(rows - start, 0, kArrayRowsAtOnce);
        } else {
            start = 0;
            // A negative start asks for the array only if it is short: up to 10 rows are sent
            // whole, while a longer one sends just its row count.
            sent = rows <= kArrayRowsAtOnce ? rows : 0;
        }
        reply.U32(static_cast<uint32_t>(rows));
        reply.U32(static_cast<uint32_t>(start));
        reply.U32(static_cast<uint32_t>(sent));
        for (int32_t row = start; row < start + sent; ++row) {
            const ArrayRow& values = array->rows[row];
            reply.U32(static_cast<uint32_t>(values.length));
            for (int32_t k = 0; k < values.length; ++k) Debug_WriteValue(reply, &values.values[k]);
        }
    }
    return true;
}

bool DsCommand(DebugReply& reply, DebugRequest& r) {
    uint32_t count;
    if (!r.U32(&count) || count > r.Remaining() / 12) return false;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = 0, index = 0, start = 0;
        r.U32(&kind);
        r.U32(&index);
        r.U32(&start);
        reply.U32(kind);
        reply.U32(index);
        // The start sent back is floored at 0, while Debug_WriteDsDump receives the signed number
        // as it came.
        reply.U32(static_cast<int32_t>(start) < 0 ? 0u : start);
        Debug_WriteDsDump(reply, static_cast<int32_t>(kind), static_cast<int32_t>(index), static_cast<int32_t>(start));
    }
    return true;
}

bool BuffersCommand(DebugReply& reply, DebugRequest& r) {
    int32_t count;
    // The sign is tested before the cast, since a negative count would turn into a huge size_t.
    if (!r.S32(&count) || count < 0 || size_t(count) > r.Remaining() / 8) return false;
    reply.S32(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        uint32_t page = 0;
        r.S32(&index);
        r.U32(&page);
        reply.S32(index);
        IBuffer* buffer = Buffer_Get(index);
        if (!buffer) {
            // Stands in the place of the size and ends the entry, so the debugger must test for it
            // before reading the type and the other fields.
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        const int32_t size = buffer->m_size;
        reply.U32(static_cast<uint32_t>(size));
        reply.U32(static_cast<uint32_t>(buffer->m_type));
        reply.U32(static_cast<uint32_t>(buffer->m_alignment));
        reply.U32(static_cast<uint32_t>(buffer->m_cursor));
        // The product needs 64 bits: page 4194304 times 1024 is 4294967296, which would wrap to 0
        // in 32 bits and show the first page instead.
        int64_t offset = int64_t(page) * kBufferPageBytes;
        // A page past the data shows the last page that holds any.
        if (offset >= size) offset = size > 0 ? int64_t((size - 1) / kBufferPageBytes) * kBufferPageBytes : 0;
        // For a buffer of 2500 bytes, page 2 starts at 2048 and holds 452 bytes; page 9 falls back
        // to the same place. An empty buffer gives offset 0 and 0 bytes.
        const int32_t bytes = static_cast<int32_t>(std::min<int64_t>(kBufferPageBytes, size - offset));
        reply.U32(static_cast<uint32_t>(offset));
        reply.U32(static_cast<uint32_t>(bytes));
        if (bytes > 0) reply.Bytes(buffer->m_data + offset, size_t(bytes));
    }
    return true;
}

// Reads the whole request before it changes anything, so a short one edits nothing. The setters'
// results are not reported: an edit to a missing structure or position, or of an unknown kind, is
// answered just like one that worked.
bool SetDsCommand(DebugRequest& r) {
    uint32_t kind, index, first, second, type;
    if (!r.U32(&kind) || !r.U32(&index) || !r.U32(&first) || !r.U32(&second) || !r.U32(&type)) return false;
    RValue value;
    Value_InitUndefined(&value);
    if (type == 1) {
        std::string text;
        if (!r.Text(&text)) return false;
        Value_SetString(&value, text.c_str());
    } else {
        double number;
        if (!r.F64(&number)) return false;
        Value_SetReal(&value, number);
    }
    // Only the grid uses both positions, as x and y; the other kinds take the first and ignore the
    // second.
    const auto i = static_cast<int32_t>(index), a = static_cast<int32_t>(first), b = static_cast<int32_t>(second);
    switch (kind) {
    case 0: Debug_SetDSListValue(i, a, &value); break;
    case 1: Debug_SetDSMapValue(i, a, &value); break;
    case 2: Debug_SetDSStackValue(i, a, &value); break;
    case 3: Debug_SetDSQueueValue(i, a, &value); break;
    case 4: Debug_SetDSPriorityValue(i, a, &value); break;
    case 5: Debug_SetDSGridValue(i, a, b, &value); break;
    default: break;
    }
    Value_Free(&value);
    return true;
}

// The pixels of a surface or of a texture-table entry, read back from the device.
struct PixelsRead {
    int32_t surfaceId = -1;  // -1 for a texture
    int32_t width = 0, height = 0;
    std::vector<uint32_t> texels;  // 0xAABBGGRR, rows top first
};

bool ReadBackSurface(int32_t id, PixelsRead* out) {
    const CSurface* surface = GR_Surface_Get(id);
    if (!surface) return false;
    out->surfaceId = surface->id;
    out->width = surface->width;
    out->height = surface->height;
    CTexture* texture = GR_Texture_GetTexture(surface->texture);
    return texture && GR_D3D_ReadPixels(texture, 0, 0, out->width, out->height, &out->texels);
}

bool ReadBackTexture(int32_t id, PixelsRead* out) {
    const GRTextureEntry* entry = GR_Texture_Exists(id) ? GR_Texture_GetEntry(id) : nullptr;
    // An entry can exist without a texture behind it, so both are checked before the read.
    if (!entry || !entry->texture) return false;
    out->width = entry->width;
    out->height = entry->height;
    return GR_D3D_ReadPixels(entry->texture, 0, 0, out->width, out->height, &out->texels);
}

// Per item: the id asked for, the surface's id (-1 for a texture), the size, the byte count and
// the texels as bytes R, G, B, A; -1 alone for what cannot be read (no such surface or texture,
// or no device to read it from).
bool SurfacesCommand(DebugReply& reply, DebugRequest& r) {
    int32_t count;
    if (!r.S32(&count) || count < 0 || size_t(count) > r.Remaining() / 8) return false;
    reply.S32(count);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0, texture = 0;
        r.U32(&id);
        r.U32(&texture);
        PixelsRead pixels;
        // The device's context is the main thread's: the debugger's own thread (serving during a
        // modal dialog) cannot read from it.
        const bool read = Thread_IsMainThread() && (texture ? ReadBackTexture(static_cast<int32_t>(id), &pixels)
                                                            : ReadBackSurface(static_cast<int32_t>(id), &pixels));
        if (!read) {
            // The id asked for is not sent back here, so the debugger has to match entries to its
            // request by their order.
            reply.S32(-1);
            continue;
        }
        const size_t bytes = pixels.texels.size() * sizeof(uint32_t);
        reply.S32(static_cast<int32_t>(id));
        reply.S32(pixels.surfaceId);
        reply.U32(static_cast<uint32_t>(pixels.width));
        reply.U32(static_cast<uint32_t>(pixels.height));
        reply.U32(static_cast<uint32_t>(bytes));
        // A texel 0xAABBGGRR lies in little-endian memory as RR, GG, BB, AA, so the array can be
        // sent as it stands.
        reply.Bytes(reinterpret_cast<const uint8_t*>(pixels.texels.data()), bytes);
    }
    return true;
}

void SendDebugSymbols(DebugReply& reply) {
    reply.Begin(-1);
    if (g_DebugInfo.image.Size() > 0)
        reply.Bytes(g_DebugInfo.image.Data(), g_DebugInfo.image.Size());
    else
        reply.U32(0);
    reply.Finish();
    MainConsole->Output("Debug_SendJXDebug: packet size %d\n", int(reply.Size()));
}

void Step(uint32_t mode) {
    DebugState& state = Debug_State();
    // Modes 0, 1 and 2 are passed on; a larger one, such as 7, becomes -1.
    VM_StartStep(mode <= 2 ? static_cast<int32_t>(mode) : -1);
    state.stepRequested = true;
    state.paused = false;
    g_Profiler.SetPaused(false);
    if (Debug_Services().setFramePause) Debug_Services().setFramePause(false);
    // Once game code runs again, the objects and arrays shown so far may be freed or moved.
    // Forgetting them makes ObjectsCommand and ArraysCommand refuse their addresses until they are
    // shown anew.
    Debug_ForgetPointers();
}

void Restart() {
    DebugState& state = Debug_State();
    // The break words are taken out of the code before the restart is asked for, and this flag
    // records that they have to go back in afterwards.
    state.reinsertAfterRestart = true;
    VM_RestoreBreakpointInstructions();
    if (Debug_Services().restartGame) Debug_Services().restartGame();
    // A paused game is let go last, when the restart has already been requested.
    if (state.paused) Debug_Resume();
}

}  // namespace

bool Debug_ReadCommand(int32_t command, DebugReply& reply, DebugRequest& r) {
    switch (command) {
    case 1: return StatusCommand(reply, r);
    case 7: return InstancesCommand(reply, r);
    case 8: return ObjectsCommand(reply, r);
    case 10: return WatchesCommand(reply, r);
    case 11: return StateCommand(reply, r);
    case 12: return ArraysCommand(reply, r);
    case 13: return DsCommand(reply, r);
    case 15: reply.U32(static_cast<uint32_t>(Debug_State().pickedId)); return true;
    case 16: return BuffersCommand(reply, r);
    case 17: return SetDsCommand(r);
    case 18: return SurfacesCommand(reply, r);
    // An unknown number is not a format error, so it only prints a message and returns true.
    default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command); return true;
    }
}

DebugRequestResult Debug_HandleRequest(const uint8_t* data, size_t length, DebugReply* reply, bool* hasReply) {
    *hasReply = false;
    int32_t command;
    if (!Debug_ReadRequestHeader(data, length, &command)) return DEBUG_REQUEST_BAD;
    DebugRequest r(data + kDebugRequestHeaderBytes, length - kDebugRequestHeaderBytes);
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18:
        // If the command then fails, the half-written reply is not sent, because `hasReply` is
        // still false.
        reply->Begin(command);
        if (!Debug_ReadCommand(command, *reply, r)) return DEBUG_REQUEST_BAD;
        *hasReply = true;
        return DEBUG_REQUEST_DONE;
    case 19: {
        int32_t count;
        if (!r.S32(&count) || count < 0 || size_t(count) > r.Remaining() / 4) return DEBUG_REQUEST_BAD;
        // The batch is one reply: each part is preceded by its command number and has no header of
        // its own. A part that fails drops the whole reply, but what earlier parts did, such as a
        // ds edit, stays done.
        reply->Begin(19);
        reply->U32(static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t sub;
            if (!r.S32(&sub)) return DEBUG_REQUEST_BAD;
            reply->U32(static_cast<uint32_t>(sub));
            if (!Debug_ReadCommand(sub, *reply, r)) return DEBUG_REQUEST_BAD;
        }
        *hasReply = true;
        return DEBUG_REQUEST_DONE;
    }
    case 2:
        // There is no Begin here, as this writer produces the whole reply itself.
        Debug_WriteGameStructure(*reply, Debug_State().version2);
        *hasReply = true;
        return DEBUG_REQUEST_DONE;
    case 3: Debug_Pause(); return DEBUG_REQUEST_DONE;
    case 4: Debug_Resume(); return DEBUG_REQUEST_DONE;
    case 6: {
        uint32_t mode;
        if (!r.U32(&mode)) return DEBUG_REQUEST_BAD;
        Step(mode);
        return DEBUG_REQUEST_DONE;
    }
    case 9: return SetBreakpoints(r) ? DEBUG_REQUEST_DONE : DEBUG_REQUEST_BAD;
    case 14: Restart(); return DEBUG_REQUEST_DONE;
    case 15:
        reply->Begin(15);
        reply->U32(static_cast<uint32_t>(Debug_State().pickedId));
        *hasReply = true;
        return DEBUG_REQUEST_DONE;
    case 20:
        Debug_State().quitRequested = true;
        DebugConsole->Output("Got Debugger quit command\n");
        return DEBUG_REQUEST_DONE;
    case 21:
        SendDebugSymbols(*reply);
        *hasReply = true;
        return DEBUG_REQUEST_DONE;
    default:
        MainConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
        return DEBUG_REQUEST_UNKNOWN;
    }
}

void Debug_ProcessPacket(jxSocket* connection, const uint8_t* data, int32_t length) {
    DebugReply reply;
    bool hasReply = false;
    // A negative length is passed as 0; cast directly, it would become a huge size.
    const DebugRequestResult result = Debug_HandleRequest(data, length > 0 ? size_t(length) : 0, &reply, &hasReply);
    if (result == DEBUG_REQUEST_BAD) {
        MainConsole->Output("Debugger: malformed request, closing the connection\n");
        // The connection is not closed here; the flag leaves that to the code that owns it.
        Debug_State().closeRequested = true;
        return;
    }
    if (hasReply) {
        // The game structure and the symbols are whole replies; the rest get their size here.
        Debug_Send(connection, reply);
    }
}
