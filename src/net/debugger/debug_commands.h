// debug_commands.h - the remote debugger's command set: a request packet decoded, acted on and
// answered. A request that breaks the format (a header that does not match the bytes, a payload
// shorter than its command reads) is refused whole and its connection closed; an unknown command
// is reported on the console and the connection goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/debugger/debug_wire.h"

class jxSocket;

enum DebugRequestResult {
    DEBUG_REQUEST_DONE,     // acted on; `reply` holds the answer when the command has one
    DEBUG_REQUEST_UNKNOWN,  // an unknown command (printed), nothing done
    DEBUG_REQUEST_BAD,      // the bytes break the format: nothing more should be read from the peer
};

// Decodes and acts on one request; `hasReply` tells whether `reply` is to be sent.
DebugRequestResult Debug_HandleRequest(const uint8_t* data, size_t length, DebugReply* reply, bool* hasReply);
// The server's packet hook: handles the request and sends its reply, or has the connection
// closed after a bad one.
void Debug_ProcessPacket(jxSocket* connection, const uint8_t* data, int32_t length);
// The sub-commands of commands 1, 7, 8, 10 ... 18 and of the batch (19); false when the request
// ended early.
bool Debug_ReadCommand(int32_t command, DebugReply& reply, DebugRequest& request);
