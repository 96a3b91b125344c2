"""HTTP(S) server for the download and request tests, on 127.0.0.1.

Prints the port it listens on as the first line of its output, then serves
until its standard input closes (so it never outlives the test that started
it). With --cert and --key it speaks HTTPS.

Paths:
  /files/NAME[?size=N]      200, the body "NAME\n" repeated to N bytes (once without size)
  /disk?path=P              200, the bytes of the local file P as they are now
                            (404 when it cannot be read): what a test puts
                            there is what a download gets
  /status/CODE              that status, body "status CODE" (none for 204, 304)
  /redirect/N/REST          302 chain: N hops, then /REST
  /loop                     302 to itself
  /redirect-scheme/SCHEME   302 to SCHEME://127.0.0.1/etc/hostname
  /slow/NAME[?chunks=K&delay=MS]
                            K chunks of 100 bytes, MS apart; counted as a
                            concurrent request while it runs, and as cut
                            when the client went before the last chunk
  /drop/KEY[?fails=N&size=M]
                            the first N requests for KEY announce M bytes and
                            close the connection after a third of them; later
                            ones send all M
  /large?announce=N&send=M  200 announcing N body bytes, then M zero bytes
                            (at most 1 GiB) and the connection closed
  /endless?send=M           200 without a length: M zero bytes (at most
                            1 GiB) in 64 KiB pieces, then the connection
                            closed; ends early when the client goes
  /hold/NAME                200 announcing 200 bytes of body_of(NAME): the
                            first 100 go out, the rest when /release/NAME
                            asks; notices a client that goes meanwhile
  /release/NAME[?cut=1]     lets /hold/NAME send the rest (with cut=1: close
                            the connection instead); "released", or the
                            hold's state when it no longer waits
  /held/NAME                the hold's state: "none" (not yet holding),
                            "waiting", "sent", "dropped" (cut by /release)
                            or "cut" (its client went)
  /echo                     any method: "method=M", one "header=NAME: VALUE"
                            line per header, then "body=" and the body
  /stats                    "max=A current=B" of the slow requests
  /cuts                     how many slow answers were cut by their client
  /hits?path=P              how many requests P (path and query) had
  /reset                    forgets the counts
"""

import argparse
import os
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

lock = threading.Lock()
hits = {}
slow_current = 0
slow_max = 0
slow_cuts = 0
holds = {}


def body_of(name, size):
    unit = (name + "\n").encode()
    if size is None:
        return unit
    return (unit * (size // len(unit) + 1))[:size]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # headers and body go out in separate writes; without this every
        # kept-alive response waits for the client's delayed acknowledgement
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):
        pass

    def reply(self, code, body, headers=()):
        if code in (204, 304):
            body = b""  # these never carry a body
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        global slow_max, slow_cuts
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        parts = url.path.split("/")[1:]
        with lock:
            hits[self.path] = hits.get(self.path, 0) + 1
            count = hits[self.path]
        body = self.read_body()
        head = parts[0] if parts else ""

        if head == "files":
            size = int(query["size"][0]) if "size" in query else None
            self.reply(200, body_of("/".join(parts[1:]), size))
        elif head == "disk":
            try:
                with open(query.get("path", [""])[0], "rb") as f:
                    self.reply(200, f.read())
            except OSError:
                self.reply(404, b"no such file")
        elif head == "status":
            code = int(parts[1])
            self.reply(code, ("status %d" % code).encode())
        elif head == "redirect":
            hops = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (hops - 1, rest) if hops > 1 else "/" + rest
            self.reply(302, b"moved", [("Location", target)])
        elif head == "loop":
            self.reply(302, b"again", [("Location", "/loop")])
        elif head == "redirect-scheme":
            self.reply(302, b"elsewhere", [("Location", parts[1] + "://127.0.0.1/etc/hostname")])
        elif head == "slow":
            self.slow("/".join(parts[1:]), int(query.get("chunks", ["5"])[0]), int(query.get("delay", ["50"])[0]))
        elif head == "hold":
            self.hold("/".join(parts[1:]))
        elif head == "release":
            name = "/".join(parts[1:])
            with lock:
                entry = holds.get(name)
                if entry is None or entry["state"] != "waiting":
                    text = entry["state"] if entry else "none"
                else:
                    entry["cut"] = query.get("cut", ["0"])[0] == "1"
                    entry["event"].set()
                    text = "released"
            self.reply(200, text.encode())
        elif head == "held":
            with lock:
                entry = holds.get("/".join(parts[1:]))
                text = entry["state"] if entry else "none"
            self.reply(200, text.encode())
        elif head == "drop":
            fails = int(query.get("fails", ["1"])[0])
            size = int(query.get("size", ["3000"])[0])
            data = body_of(parts[1], size)
            if count <= fails:
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.wfile.write(data[: size // 3])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.reply(200, data)
        elif head == "large" or head == "endless":
            send = min(int(query.get("send", ["0"])[0]), 1 << 30)
            self.send_response(200)
            if head == "large":
                self.send_header("Content-Length", query.get("announce", ["0"])[0])
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            piece = bytes(64 << 10)
            try:
                while send > 0:
                    self.wfile.write(piece[:send])
                    send -= min(send, len(piece))
                self.wfile.flush()
            except OSError:
                pass  # the client gave up
        elif head == "echo":
            lines = ["method=" + self.command]
            lines += ["header=%s: %s" % (k, v) for k, v in self.headers.items()]
            self.reply(200, ("\n".join(lines) + "\nbody=").encode() + body)
        elif head == "stats":
            with lock:
                text = "max=%d current=%d" % (slow_max, slow_current)
            self.reply(200, text.encode())
        elif head == "cuts":
            with lock:
                text = str(slow_cuts)
            self.reply(200, text.encode())
        elif head == "hits":
            with lock:
                text = str(hits.get(query.get("path", [""])[0], 0))
            self.reply(200, text.encode())
        elif head == "reset":
            with lock:
                hits.clear()
                holds.clear()
                slow_max = 0
                slow_cuts = 0
            self.reply(200, b"reset")
        else:
            self.reply(404, b"no such path")

    def slow(self, name, chunks, delay_ms):
        global slow_current, slow_max, slow_cuts
        with lock:
            slow_current += 1
            slow_max = max(slow_max, slow_current)
        # The count drops before the last chunk goes out: once a client has
        # the whole body it may start its next request, and this thread may
        # not have run again by then.
        counted = True
        try:
            chunk = body_of(name, 100)
            self.send_response(200)
            self.send_header("Content-Length", str(len(chunk) * chunks))
            self.end_headers()
            for i in range(chunks):
                if i:
                    time.sleep(delay_ms / 1000.0)
                if i == chunks - 1:
                    with lock:
                        slow_current -= 1
                    counted = False
                self.wfile.write(chunk)
                self.wfile.flush()
        except OSError:
            # the client went before the answer's end
            with lock:
                slow_cuts += 1
            self.close_connection = True
        finally:
            if counted:
                with lock:
                    slow_current -= 1

    def hold(self, name):
        body = body_of(name, 200)
        entry = {"state": "waiting", "event": threading.Event(), "cut": False}
        try:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:100])
            self.wfile.flush()
            with lock:
                holds[name] = entry
            while not entry["event"].wait(0.02):
                # the client sends nothing more on this connection: it is
                # readable only once the client closed it
                readable, _, _ = select.select([self.connection], [], [], 0)
                if readable and not self.connection.recv(1, socket.MSG_PEEK):
                    raise ConnectionResetError("the client went")
            if entry["cut"]:
                with lock:
                    entry["state"] = "dropped"
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(body[100:])
            self.wfile.flush()
            with lock:
                entry["state"] = "sent"
        except OSError:
            with lock:
                entry["state"] = "cut"
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass  # clients that give up mid-response are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
