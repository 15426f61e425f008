// ds_map_secure.h - ds maps saved as text that only this program on this computer accepts again:
// an 80-character header of two SHA-1 digests bound to the machine identity, then the map's JSON
// in base64. The header also covers the body, so a file edited anywhere is refused.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value/value.h"

class CInstance;
class IBuffer;

constexpr int DS_SECURE_HEADER_LENGTH = 80;

// Where the machine identity is read (default "/etc/machine-id"); tests point it elsewhere.
void DsMapSecure_SetMachineIdPath(const char* path);
// The identity text: the file's first line, or a fixed fallback when it cannot be read.
std::string DsMapSecure_MachineId();

// The header for a base64 body.
std::string DsMapSecure_MakeHeader(const std::string& body);
// True when the 80 stored characters equal the header made afresh for `body`.
bool DsMapSecure_CheckHeader(const char* stored, const std::string& body);

// The whole secure text of a map (an index naming no map saves "{ }").
std::string DsMapSecure_Encode(int32_t mapIndex);
// A new map from a secure text, or -1 when the header, the base64 or the JSON is refused.
int32_t DsMapSecure_Decode(const char* data, int64_t length);

// The lookup of buffers by index: the buffer table's (Buffer_Get) unless a test sets another; null
// restores it.
using DsSecureBufferLookup = IBuffer* (*)(int32_t index);
void DsMapSecure_SetBufferLookup(DsSecureBufferLookup lookup);

void F_DsMapSecureSave(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
