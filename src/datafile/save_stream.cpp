// save_stream.cpp - the saved game's stream and the save hooks' storage.
#include "datafile/save_stream.h"

#include <climits>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/save_buffer_adapter.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {
// Moves typed items in and out of a byte buffer, mostly through an adapter that the stream owns,
// and stores the hooks for other subsystems' sections. Reads check the bytes left first. The first
// shortfall sets a lasting flag, after which each read gives its empty result, so a caller may
// read a whole section and test Failed() once.
Seam<GameSaveHooks> g_saveHooks{"Game_SetSaveHooks"};
}  // namespace

void Game_SetSaveHooks(const GameSaveHooks& hooks) { g_saveHooks = hooks; }
const GameSaveHooks& Game_SaveHooks() { return g_saveHooks; }

// ----- the stream -----

GameSaveStream::GameSaveStream(IBuffer* buffer) : m_buffer(buffer), m_adapter(new Buffer_SaveAdapter(buffer)) {}
GameSaveStream::~GameSaveStream() { delete m_adapter; }

void GameSaveStream::WriteS32(int32_t v) { m_adapter->WriteS32(v); }
void GameSaveStream::WriteU32(uint32_t v) { m_adapter->WriteU32(v); }
void GameSaveStream::WriteF32(float v) { m_adapter->WriteF32(v); }
// Reals of 64 bits bypass the adapter and pass through the buffer's scratch value, overwriting
// what it held.
void GameSaveStream::WriteF64(double v) {
    Value_SetReal(&m_buffer->m_scratch, v);
    m_buffer->Write(eBuffer_F64, &m_buffer->m_scratch);
}
void GameSaveStream::WriteString(const char* text) { m_adapter->WriteString(text); }
void GameSaveStream::WriteValue(const RValue* v) { m_adapter->WriteValue(v); }

int64_t GameSaveStream::Remaining() const { return m_adapter->Remaining(); }

bool GameSaveStream::Has(int64_t bytes) {
    if (!m_failed && Remaining() >= bytes) return true;
    m_failed = true;
    return false;
}

bool GameSaveStream::CountFits(int32_t count, int64_t minBytes) {
    // With 100 bytes left, 25 records of 4 bytes fit, while 26 or a negative count fail the
    // stream.
    if (!m_failed && count >= 0 && static_cast<int64_t>(count) * minBytes <= Remaining()) return true;
    m_failed = true;
    return false;
}

int32_t GameSaveStream::ReadS32() { return Has(4) ? m_adapter->ReadS32() : 0; }
uint32_t GameSaveStream::ReadU32() { return Has(4) ? m_adapter->ReadU32() : 0; }
float GameSaveStream::ReadF32() { return Has(4) ? m_adapter->ReadF32() : 0.0f; }
double GameSaveStream::ReadF64() {
    if (!Has(8)) return 0;
    m_buffer->Read(eBuffer_F64, &m_buffer->m_scratch);
    return JXGR(&m_buffer->m_scratch, 0);
}

char* GameSaveStream::ReadString() {
    // A text must end inside the written bytes.
    const int64_t left = Remaining();
    // The search for the terminator covers only the bytes left. Testing for none left comes first,
    // since a negative number cast to size_t would become a huge length.
    if (m_failed || left <= 0 || !std::memchr(m_buffer->m_data + m_buffer->m_cursor, 0, static_cast<size_t>(left))) {
        m_failed = true;
        return nullptr;
    }
    return m_adapter->ReadString();
}

void GameSaveStream::ReadValue(RValue* v) {
    Value_InitUndefined(v);
    if (!Has(4)) return;
    m_adapter->ReadValue(v);
    // Four bytes are only the minimum asked for beforehand; a longer value can carry the cursor
    // past the written end, which shows only afterwards.
    if (m_buffer->m_cursor > m_buffer->m_used) m_failed = true;
}

// ----- the parts -----

