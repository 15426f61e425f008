// save_buffer_adapter.cpp - typed items of a saved game through a byte buffer's scratch value,
// read back with the argument readers' conversions.
#include "data/buffer/save_buffer_adapter.h"

#include "data/text/value_serialise.h"
#include "runtime/value/arg_readers.h"

// Passes saved items through the single scratch value of a byte buffer. A number is set there as a
// real and written under its type code; a read fills the scratch, and an argument reader converts
// it at once, because the next number overwrites it. Texts and whole values go to the buffer
// without this class touching the scratch.
void Buffer_SaveAdapter::WriteNumber(int32_t type, double v) {
    Value_SetReal(&m_buffer->m_scratch, v);
    m_buffer->Write(type, &m_buffer->m_scratch);
}

const RValue* Buffer_SaveAdapter::ReadNumber(int32_t type) {
    m_buffer->Read(type, &m_buffer->m_scratch);
    return &m_buffer->m_scratch;
}

void Buffer_SaveAdapter::WriteS32(int32_t v) { WriteNumber(eBuffer_S32, v); }
void Buffer_SaveAdapter::WriteU32(uint32_t v) { WriteNumber(eBuffer_U32, v); }
void Buffer_SaveAdapter::WriteF32(float v) { WriteNumber(eBuffer_F32, v); }
void Buffer_SaveAdapter::WriteString(const char* text) { m_buffer->WriteString(text ? text : ""); }
void Buffer_SaveAdapter::WriteValue(const RValue* v) { Value_WriteToBuffer(v, m_buffer); }

int32_t Buffer_SaveAdapter::ReadS32() { return JXGI32(ReadNumber(eBuffer_S32), 0); }
uint32_t Buffer_SaveAdapter::ReadU32() { return JXGU32(ReadNumber(eBuffer_U32), 0); }
float Buffer_SaveAdapter::ReadF32() { return JXGF(ReadNumber(eBuffer_F32), 0); }
char* Buffer_SaveAdapter::ReadString() { return m_buffer->ReadString(); }
void Buffer_SaveAdapter::ReadValue(RValue* v) { Value_ReadFromBuffer(v, m_buffer); }

int64_t Buffer_SaveAdapter::Remaining() const {
    // Widened before the subtraction; a cursor past the used bytes, such as 12 of 10, gives -2 and
    // so 0.
    const int64_t left = static_cast<int64_t>(m_buffer->m_used) - m_buffer->m_cursor;
    return left > 0 ? left : 0;
}
