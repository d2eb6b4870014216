#!/usr/bin/env python3
"""A web server of the tests' own on loopback (http, or https with --cert and --key).

It serves the files of --dir under these addresses:
  /files/NAME          the file, with its length announced
  /noclen/NAME         the file, no length announced (the end of the connection ends it)
  /short/NAME          the file, announced 1000 bytes longer than it is, then the connection closed
  /status/CODE/NAME    the file as the page of a reply of status CODE
Every connection and every request is written to --dir/requests.log as it comes.
It prints "PORT <n>" once it takes connections and stops when its standard input closes.
"""

import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    folder = os.path.abspath(args.dir)
    log_path = os.path.join(folder, "requests.log")
    log_lock = threading.Lock()

    def log(line):
        with log_lock, open(log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def read_file(self, name):
            path = os.path.join(folder, os.path.basename(name))
            if not os.path.isfile(path):
                return None
            with open(path, "rb") as f:
                return f.read()

        def do_GET(self):
            log("GET " + self.path + " agent=" + str(self.headers.get("User-Agent")))
            parts = self.path.lstrip("/").split("/")
            mode = parts[0] if parts else ""
            code = 200
            if mode == "status" and len(parts) == 3:
                code = int(parts[1])
                body = self.read_file(parts[2])
            elif mode in ("files", "noclen", "short") and len(parts) == 2:
                body = self.read_file(parts[1])
            else:
                body = None
            if body is None:
                code, body, mode = 404, b"Not here\n", "files"
            self.send_response(code)
            self.send_header("Content-Type", "application/octet-stream")
            if mode == "noclen":
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)
                self.close_connection = True
                return
            if mode == "short":
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

        def get_request(self):
            request = super().get_request()
            log("CONNECTION")
            return request

        def handle_error(self, request, client_address):
            pass  # a refused certificate or a cut connection is what some tests make

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
