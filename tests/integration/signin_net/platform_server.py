#!/usr/bin/env python3
"""A scripted stand-in for the platform's sign-in endpoints, over HTTPS on 127.0.0.1.

Mode "calls": port 443 answers each request by the case its token names (the refresh token, the
bearer token or the ticket), and checks every request it receives byte for byte: request line,
every header line, body. Port 8443 serves a certificate that no trusted authority signed.
Mode "unreachable": port 443 accepts no connection at all (a full backlog), so a connect hangs.

Every request is logged as one JSON line {"path", "case", "problems"} before it is answered.
"""
import argparse
import http
import json
import socket
import socketserver
import ssl
import sys
import threading
import time

HOLD = 40  # seconds a hanging reply keeps its connection open, longer than any client deadline

ENDPOINTS = {
    "/api/auth/refresh": "refreshToken",
    "/api/sso/ticket": None,  # the case is the bearer token
    "/api/sso/client-session": "ticket",
    "/api/auth/logout": "refreshToken",
}

def reply(status, body, **how):
    return dict(status=status, body=body.encode() if isinstance(body, str) else body, **how)

TOKENS = '{"token":"access-1","refreshToken":"rotated-1"}'
SESSION = '{"user":{"id":"u-1"},"token":"access-2","refreshToken":"rotated-2"}'
CASES = {
    "/api/auth/refresh": {
        "refresh-ok": reply(200, '{"expires":3600,"refreshToken":"rotated-1","token":"access-1",'
                                 '"user":{"id":"x"}}'),
        ' quote"back\\slash \u00e9 ': reply(200, TOKENS),
        "refresh-ok-fallback": reply(200, TOKENS),
        "refresh-204": reply(204, ""),
        "refresh-not-json": reply(200, "<html>hello</html>"),
        "refresh-array": reply(200, "[1,2]"),
        "refresh-missing": reply(200, '{"token":"access-1"}'),
        "refresh-401": reply(401, "not json at all", unfinished=True),
        "refresh-403": reply(403, "{}", unfinished=True),
        "refresh-404": reply(404, TOKENS, unfinished=True),
        "refresh-500": reply(500, TOKENS, unfinished=True),
        "refresh-stall-body": reply(200, TOKENS[:10], unfinished=True),
        "refresh-late-headers-stall-body": reply(200, TOKENS[:10], unfinished=True, delay=5),
        "refresh-late-headers-slow-body": reply(200, TOKENS, delay=5, drip=5.0),
        "refresh-no-headers": reply(0, "", silent=True),
    },
    "/api/sso/ticket": {
        "ticket-16": reply(200, '{"ticket":"0123456789abcdef"}'),
        "ticket-15": reply(200, '{"ticket":"0123456789abcde"}'),
        "ticket\twith-tab": reply(200, '{"ticket":"0123456789abcdef"}'),
        "ticket-401": reply(401, "denied"),
        "ticket-502": reply(502, "bad gateway"),
        "access-1": reply(200, '{"ticket":"flow-ticket-000001"}'),
    },
    "/api/sso/client-session": {
        "session-ok-ticket": reply(200, SESSION + " "),
        "session-id-number": reply(200, '{"user":{"id":7},"token":"a","refreshToken":"r"}'),
        "session-id-empty": reply(200, '{"user":{"id":""},"token":"a","refreshToken":"r"}'),
        "session-403": reply(403, SESSION),
        "flow-ticket-000001": reply(200, SESSION),
    },
    "/api/auth/logout": {
        "logout-ok": reply(200, "{}", unfinished=True),
        "logout-500": reply(500, "", unfinished=True),
        "logout-no-headers": reply(0, "", silent=True),
    },
}


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def write(self, entry):
        with self.lock:
            self.file.write(json.dumps(entry) + "\n")
            self.file.flush()


def expected_body(path, value):
    if path == "/api/auth/refresh":
        obj = {"refreshToken": value}
    elif path == "/api/sso/ticket":
        obj = {"panel": "yolu-desktop"}
    elif path == "/api/sso/client-session":
        obj = {"ticket": value}
    else:
        obj = {"everywhere": True, "refreshToken": value}
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode()


def check_request(host, request_line, header_lines, body):
    """Returns (path, case, problems) for one received request."""
    problems = []
    parts = request_line.split(b" ")
    path = parts[1].decode("latin-1") if len(parts) == 3 else ""
    if request_line != b"POST " + path.encode("latin-1") + b" HTTP/1.1" or path not in ENDPOINTS:
        problems.append("request line %r" % request_line)
        return path, None, problems

    case = None
    if ENDPOINTS[path] is None:
        for line in header_lines:
            if line.startswith(b"Authorization: Bearer "):
                case = line[len(b"Authorization: Bearer "):].decode("utf-8", "replace")
    else:
        try:
            value = json.loads(body.decode("utf-8"))[ENDPOINTS[path]]
            case = value if isinstance(value, str) else None
        except (ValueError, KeyError, TypeError):
            problems.append("body %r" % body)
    if case is None:
        problems.append("no case in the request")
        return path, None, problems

    expected = [b"Host: " + host.encode(), b"Accept: */*", b"Content-Type: application/json",
                b"Content-Length: %d" % len(body)]
    if not case.endswith("-fallback"):
        expected.append(b"User-Agent: OrvelDesktop-Signin/0.1.0")
    if path == "/api/sso/ticket":
        expected.append(b"Authorization: Bearer " + case.encode("utf-8"))
    if sorted(header_lines) != sorted(expected):
        problems.append("headers %r, expected %r" % (sorted(header_lines), sorted(expected)))
    if body != expected_body(path, case):
        problems.append("body %r, expected %r" % (body, expected_body(path, case)))
    if case not in CASES[path]:
        problems.append("unknown case")
    return path, case, problems


class PlatformHandler(socketserver.StreamRequestHandler):
    def handle(self):
        while self.handle_one():
            pass

    def handle_one(self):
        request_line = self.rfile.readline(65537)
        if not request_line:
            return False
        header_lines = []
        while True:
            line = self.rfile.readline(65537)
            if line in (b"\r\n", b""):
                break
            header_lines.append(line)
        problems = []
        if not request_line.endswith(b"\r\n") or any(not l.endswith(b"\r\n") for l in header_lines):
            problems.append("a line not ended by CRLF")
        header_lines = [l.rstrip(b"\r\n") for l in header_lines]
        length = 0
        for line in header_lines:
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        body = self.rfile.read(length)
        path, case, found = check_request(self.server.host, request_line.rstrip(b"\r\n"),
                                          header_lines, body)
        self.server.log.write({"path": path, "case": case, "problems": problems + found})
        plan = CASES.get(path, {}).get(case) or reply(400, "unknown case")
        return self.answer(plan)

    def answer(self, plan):
        time.sleep(plan.get("delay", 0))
        if plan.get("silent"):
            time.sleep(HOLD)
            return False
        status = plan["status"]
        body = plan["body"]
        declared = len(body) + 100 if plan.get("unfinished") else len(body)
        head = "HTTP/1.1 %d %s\r\n" % (status, http.HTTPStatus(status).phrase)
        if status != 204:
            head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % declared
        self.wfile.write(head.encode() + b"\r\n")
        self.wfile.flush()
        if plan.get("drip"):
            pieces = [body[i:i + 8] for i in range(0, len(body), 8)]
            for piece in pieces:
                time.sleep(plan["drip"] / len(pieces))
                self.wfile.write(piece)
                self.wfile.flush()
        else:
            self.wfile.write(body)
            self.wfile.flush()
        if plan.get("unfinished"):
            time.sleep(HOLD)
            return False
        return True


class TlsServer(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, port, context, handler):
        self.context = context
        super().__init__(("127.0.0.1", port), handler)

    def get_request(self):
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True), address

    def handle_error(self, request, client_address):
        pass  # a refused handshake or a dropped client is part of the script


def drop_queries(server, log_path):
    while True:
        server.recvfrom(4096)
        with open(log_path, "a") as log:
            log.write(json.dumps({"case": "dns-query", "problems": []}) + "\n")


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["calls", "unreachable", "silent-dns-1", "silent-dns-3"],
                        required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--untrusted-cert", required=True)
    parser.add_argument("--untrusted-key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    args = parser.parse_args()

    servers = []
    keep = []
    if args.mode == "calls":
        main_server = TlsServer(443, tls_context(args.cert, args.key), PlatformHandler)
        main_server.host = args.host
        main_server.log = Log(args.log)
        servers.append(main_server)
    elif args.mode.startswith("silent-dns-"):
        # Name servers that read every query and never answer; resolv.conf names them and
        # /etc/hosts does not name the platform host, so every lookup of it stalls.
        for index in range(int(args.mode.rsplit("-", 1)[1])):
            server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            server.bind((f"127.0.0.{index + 1}", 53))
            keep.append(server)
            threading.Thread(target=drop_queries, args=(server, args.log), daemon=True).start()
    else:
        # A listener with backlog 0 whose queue is filled by connections that are never accepted:
        # any further connect waits for the client's own time-out.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 443))
        listener.listen(0)
        keep.append(listener)
        for _ in range(3):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", 443))
            keep.append(filler)
        time.sleep(0.2)
    servers.append(TlsServer(8443, tls_context(args.untrusted_cert, args.untrusted_key),
                             socketserver.StreamRequestHandler))
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(args.ready, "w") as ready:
        ready.write("ready\n")
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main())
