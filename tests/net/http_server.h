// http_server.h - a small HTTP(S) server on 127.0.0.1 for the client tests: a Python script
// written out and started by the test, each route one kind of answer the client must handle.
// The server prints its port; it ends with the object.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Routes:
//   /hello          200 "hello", the header X-Twice twice, X-Case as written
//   /chunked        200, a chunked body of three pieces
//   /slow?f=NAME    200, Content-Length 4000: one piece of 1000 bytes, then once the file NAME
//                   exists in the server's folder three more, 50 ms apart
//   /redirect       302 to /hello
//   /missing        404 with the body "not here"
//   /echo           200, the body "<METHOD>|<Content-Type>|<Content-Length>|<X-Test>|<body>"
//   /lie            200, Content-Length 2^31, then 3 bytes and the connection closes
//   /hold?f=NAME    waits until the file NAME exists in the server's folder, then "held"
//   /nolength?n=N   N bytes of 'x' without a length, the connection closing at the end
//   /stall?f=NAME   200, Content-Length 1000: 10 bytes, then nothing until the file NAME exists
//   /late           200, Content-Length 100 at once, the 100 bytes half a second later
//   /accept         200, the request's Accept header ("<none>" without one) as the body and as the
//                   header X-Accept
constexpr const char* kHttpServerScript = R"PY(
import http.server, os, socketserver, ssl, sys, time, urllib.parse
folder = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def send_body(self, code, body, extra=()):
        self.send_response(code)
        for k, v in extra: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def route(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        n = int(self.headers.get('Content-Length') or 0)
        data = self.rfile.read(n) if n else b''
        p = u.path
        if p == '/hello':
            self.send_body(200, b'hello', [('X-Twice', 'first'), ('X-Twice', 'second'), ('X-Case', 'Value')])
        elif p == '/chunked':
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            for piece in (b'one,', b'two,', b'three'):
                self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece)); self.wfile.flush()
            self.wfile.write(b'0\r\n\r\n')
        elif p == '/slow':
            self.send_response(200)
            self.send_header('Content-Length', '4000')
            self.end_headers()
            self.wfile.write(b'a' * 1000); self.wfile.flush()
            name = os.path.join(folder, q['f'][0])
            while not os.path.exists(name): time.sleep(0.01)
            for i in range(3):
                time.sleep(0.05); self.wfile.write(b'a' * 1000); self.wfile.flush()
        elif p == '/redirect':
            self.send_body(302, b'moved', [('Location', '/hello')])
        elif p == '/missing':
            self.send_body(404, b'not here')
        elif p == '/echo':
            h = self.headers
            text = '%s|%s|%s|%s|' % (self.command, h.get('Content-Type', ''), h.get('Content-Length', ''), h.get('X-Test', ''))
            self.send_body(200, text.encode() + data)
        elif p == '/lie':
            self.send_response(200)
            self.send_header('Content-Length', str(2 ** 31))
            self.end_headers()
            self.wfile.write(b'abc'); self.wfile.flush()
            self.close_connection = True
        elif p == '/hold':
            name = os.path.join(folder, q['f'][0])
            while not os.path.exists(name): time.sleep(0.01)
            self.send_body(200, b'held')
        elif p == '/stall':
            self.send_response(200)
            self.send_header('Content-Length', '1000')
            self.end_headers()
            self.wfile.write(b's' * 10); self.wfile.flush()
            name = os.path.join(folder, q['f'][0])
            while not os.path.exists(name): time.sleep(0.01)
            self.close_connection = True
        elif p == '/late':
            self.send_response(200)
            self.send_header('Content-Length', '100')
            self.end_headers()
            self.wfile.flush()
            time.sleep(0.5)
            self.wfile.write(b'l' * 100)
        elif p == '/accept':
            accept = self.headers.get('Accept', '<none>')
            self.send_body(200, accept.encode(), [('X-Accept', accept)])
        elif p == '/nolength':
            self.send_response(200)
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(b'x' * int(q['n'][0]))
            self.close_connection = True
        else:
            self.send_body(500, b'unknown route')
    do_GET = do_POST = do_PUT = do_DELETE = route
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
server = Server(('127.0.0.1', 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class TestHttpServer {
public:
    // A plain server, or with a certificate and key an HTTPS one.
    explicit TestHttpServer(const std::filesystem::path& folder, const std::string& cert = "",
                            const std::string& key = "")
        : m_folder(folder) {
        const std::filesystem::path script = folder / "server.py";
        std::ofstream(script) << kHttpServerScript;
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            if (cert.empty())
                execlp("python3", "python3", script.c_str(), folder.c_str(), nullptr);
            else
                execlp("python3", "python3", script.c_str(), folder.c_str(), cert.c_str(), key.c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        if (!out || std::fscanf(out, "%d", &m_port) != 1) m_port = 0;
        if (out) std::fclose(out);
    }
    ~TestHttpServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Lets every /hold?f=name request answer (and /slow?f=name go on).
    void Release(const std::string& name) const { std::ofstream(m_folder / name) << "go"; }

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost made with openssl; false when openssl
// is missing or fails.
inline bool MakeSelfSignedCertificate(const std::filesystem::path& folder) {
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                                (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
