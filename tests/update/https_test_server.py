#!/usr/bin/python3
"""A local HTTPS server for the update client's tests.

Listens on 127.0.0.1 with an ephemeral port and prints "PORT <n>" once ready. Every request is
appended as one JSON line (method, path, lower-cased headers, body) to <state>/requests.jsonl
before it is answered. The answer follows <state>/response.json, read afresh for each request:
  {"status": 200, "body": "...", "padTo": N, "chunked": false, "delayMs": 0}
"padTo" replaces the body with a JSON object of exactly N bytes.
"""

import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

record_lock = threading.Lock()


def padded_body(size):
    head, tail = b'{"updateAvailable":false,"pad":"', b'"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and clients that hang up are part of the tests


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
        }
        state = self.server.state_dir
        with record_lock:
            with open(os.path.join(state, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
        try:
            with open(os.path.join(state, "response.json"), encoding="utf-8") as f:
                plan = json.load(f)
        except FileNotFoundError:
            plan = {"status": 404, "body": ""}

        if plan.get("delayMs"):
            time.sleep(plan["delayMs"] / 1000.0)
        payload = padded_body(plan["padTo"]) if "padTo" in plan else plan.get(
            "body", "").encode("utf-8")
        self.send_response(plan.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        if plan.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = 64 * 1024
            for start in range(0, len(payload), step):
                chunk = payload[start:start + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args()

    server = QuietServer(("127.0.0.1", 0), Handler)
    server.state_dir = args.state
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the request's thread, so a client that gives up on it (an untrusted
    # certificate) cannot stall the accepting loop.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
