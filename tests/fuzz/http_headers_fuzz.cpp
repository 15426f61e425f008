// http_headers_fuzz.cpp - a server's raw response headers read into a request's headers map: any
// text; every stored name and value must be one line's text, without line breaks.
#include <cstring>
#include <string>
#include <vector>

#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "fuzz/fuzz_harness.h"
#include "net/async/async_requests.h"

// The seeds mix CRLF with bare LF endings, repeat a name, put two status lines in one text, and
// leave a name or a value empty.
void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Twice: a\r\nX-Twice: b\r\n\r\n",
           "HTTP/1.1 302 Found\nLocation: /x\n\nHTTP/1.1 200 OK\nA: : b\n",
           ": empty name\r\nname-only:\r\n\r\r\n\n",
           "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so Ds_Init is not repeated for later inputs.
    static const bool started = [] {
        Ds_Init();
        return true;
    }();
    (void)started;
    const std::string text = Fuzz_Text(data, size);
    Fuzz_Guarded([&text] {
        HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT("http://fuzz/", 0, nullptr, nullptr, nullptr, false);
        HTTP_ParseResponseHeaders(record, text.c_str());
        if (CDS_Map* map = DsMap_Get(record->headersMap.index)) {
            map->ForEach([](const CDS_Map::Entry* e) {
                const char* key = Value_StringTextOrNull(&e->key);
                const char* value = Value_StringTextOrNull(&e->value);
                // A key or value without text fails just as one holding a line break does; the
                // trap ends the process, which the fuzzer reports as a crash.
                if (!key || !value || std::strpbrk(key, "\r\n") || std::strpbrk(value, "\r\n")) __builtin_trap();
            });
        }
        // Comes after the walk, because the map is reached through this record.
        HttpRequestList_Remove(record);
    });
    return 0;
}
