// server_websocket.cpp - the server side of the WebSocket upgrade: the first data of a connection
// on a WebSocket server must be the upgrade request, which may come over several reads; the
// reply carries the accept value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/server/server.h"
#include "net/socket/socket.h"
#include "net/socket/wire.h"
#include "runtime/support/console.h"

namespace {

// The longest upgrade request taken; a longer one is refused rather than kept growing.
constexpr size_t kMaxUpgradeRequest = 16384;

struct UpgradeRequest {
    bool sawUpgrade = false, sawConnection = false;
    std::string key;
    bool sawKey = false;
    const char* failure = nullptr;
};

void ReadHeaderLine(const char* line, size_t length, UpgradeRequest* request) {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (!colon) return;
    const size_t nameLength = size_t(colon - line);
    // The value starts two characters after the colon (after ": ").
    const size_t valueStart = nameLength + 2 <= length ? nameLength + 2 : length;
    const std::string value(line + valueStart, length - valueStart);
    if (nameLength == 7 && std::memcmp(line, "Upgrade", 7) == 0) {
        request->sawUpgrade = true;
        if (value.compare(0, 9, "websocket") != 0) request->failure = "'Upgrade' is not 'websocket'";
    } else if (nameLength == 10 && std::memcmp(line, "Connection", 10) == 0) {
        request->sawConnection = true;
        if (value.find("Upgrade") == std::string::npos) request->failure = "'Connection' does not contain 'Upgrade'";
    } else if (nameLength == 17 && std::memcmp(line, "Sec-WebSocket-Key", 17) == 0) {
        request->sawKey = true;
        request->key = value;
    }
}

// Where the request's header lines end (its blank line, after CR LF or a bare LF): the length
// of the request with that line; npos while it has not come.
size_t RequestEnd(const std::string& text) {
    const size_t crlf = text.find("\r\n\r\n"), lf = text.find("\n\n");
    const size_t a = crlf == std::string::npos ? crlf : crlf + 4, b = lf == std::string::npos ? lf : lf + 2;
    return std::min(a, b);
}

}  // namespace

void jxServer::HandleWebSocketUpgrade(jxSocket* connection, const uint8_t* data, int32_t length) {
    // The request may arrive over several reads: it is kept until its blank line, within a cap.
    std::string& pending = connection->upgradeRequest;
    pending.append(reinterpret_cast<const char*>(data), size_t(length));
    const bool startsWell = std::memcmp(pending.data(), "GET", std::min<size_t>(pending.size(), 3)) == 0;
    const size_t requestEnd = RequestEnd(pending);
    if (startsWell && requestEnd == std::string::npos) {
        if (pending.size() <= kMaxUpgradeRequest) return;
        MainConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->id, "request too large");
        pending.clear();
        Drop(connection);
        return;
    }
    std::string whole;
    whole.swap(pending);
    if (requestEnd != std::string::npos) whole.resize(requestEnd);
    const char* text = whole.data();
    length = int32_t(whole.size());
    if (!startsWell || length < 4) {
        MainConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->id,
                            "first packet isn't a HTTP request");
        std::string dump = "Request data:";
        char item[8];
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t byte = uint8_t(text[i]);
            std::snprintf(item, sizeof item, byte >= 0x20 && byte <= 0x7F ? " %c" : " %02x", byte);
            dump += item;
        }
        MainConsole->Output("%s\n", dump.c_str());
        Drop(connection);
        return;
    }
    UpgradeRequest request;
    int32_t pos = 0;
    while (pos < length && !request.failure) {
        int32_t end = pos;
        while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
        ReadHeaderLine(text + pos, size_t(end - pos), &request);
        if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    if (!request.failure) {
        if (!request.sawKey) request.failure = "'Sec-WebSocket-Key' was not sent";
        else if (!request.sawConnection) request.failure = "'Connection' was not sent";
        else if (!request.sawUpgrade) request.failure = "'Upgrade' was not sent";
    }
    if (request.failure) {
        MainConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->id, request.failure);
        Drop(connection);
        return;
    }
    std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        Wire_WebSocketAccept(request.key) + "\r\n\r\n";
    connection->SendRaw(reinterpret_cast<const uint8_t*>(reply.data()), int32_t(reply.size()));
    MainConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", connection->id);
    connection->upgraded = true;
    if (!raw) {
        connection->connectionState = CONNECTION_GREETED;
        connection->SendWebSocketFrame(reinterpret_cast<const uint8_t*>(kGreeting), kGreetingSize, false);
    } else {
        connection->connectionState = CONNECTION_CONNECTED;
        RaiseConnect(connection, true);
    }
}
