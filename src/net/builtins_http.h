// builtins_http.h - the HTTP built-ins scripts call: GET, POST, general requests and downloads
// into the save area, each answering a request id at once and its result later as the "HTTP"
// event (62), whose map scripts read through async_load.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class CInstance;
struct HTTP_REQ_CONTEXT;

void Function_Http_Register();

// The header lines of a ds map ("key: value\r\n" each). A "Content-Length" entry sets the body
// length when it is unknown (negative) or larger, never beyond the `available` bytes there are
// to send, and its line carries the resulting number.
std::string HTTP_HeadersToText(int32_t mapIndex, int32_t* bodyLength, int32_t available);

// The completions (each builds the event map and answers 62).
int32_t HTTP_GetCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);
int32_t HTTP_GetFileCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);
int32_t HTTP_RequestBufferCompleted(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex);

void F_HttpGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpPostString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetFile(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpRequest(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
