// save_buffer_adapter.h - a byte buffer seen as the runtime's save buffer: each item passes
// through the buffer's scratch value as s32 (6), u32 (5) or f32 (8), values in their buffer form.
#pragma once

#include "data/buffer/buffer.h"
#include "runtime/instance/save_buffer.h"

class Buffer_SaveAdapter : public ISaveBuffer {
public:
    explicit Buffer_SaveAdapter(IBuffer* buffer) : m_buffer(buffer) {}

    void WriteS32(int32_t v) override;
    void WriteU32(uint32_t v) override;
    void WriteF32(float v) override;
    void WriteString(const char* text) override;
    void WriteValue(const RValue* v) override;
    int32_t ReadS32() override;
    uint32_t ReadU32() override;
    float ReadF32() override;
    char* ReadString() override;
    void ReadValue(RValue* v) override;
    int64_t Remaining() const override;

private:
    void WriteNumber(int32_t type, double v);
    const RValue* ReadNumber(int32_t type);
    IBuffer* m_buffer;
};
