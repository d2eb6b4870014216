#!/usr/bin/env python3
"""A web server of the tests' own on loopback (http, or https with --cert and --key).

It serves the files of --dir under these addresses:
  /files/NAME          the file, with its length announced
  /upd-rimbo/NAME      the same (the folder of an update site)
  /noclen/NAME         the file, no length announced (the end of the connection ends it)
  /short/NAME          the file, announced 1000 bytes longer than it is, then the connection closed
  /status/CODE/NAME    the file as the page of a reply of status CODE
  /endless/            a reply without a length that never ends: a byte every tenth of a second
                       (two minutes at most), as a hanging server sends
  /zeros/BYTES         that many zero bytes, their length announced ("/zeros-noclen/BYTES": not)
and takes posts of multipart form data:
  /post/...            answers 200 with the file "reply.txt" of --dir (none: an empty page)
  /basic401/...        the same once the request carries the credentials (Basic, realm
                       "Rimbo test"), else 401
  /digest401/...       the same with Digest
  /hold/...            the same as /post, the reply held back until the file "release" is in
                       --dir, a minute at most (the post is logged as soon as it is read)
Every post is written to --dir/posts.log as one JSON line: its path, its headers and its parts
as the email parser reads them (name, filename, type, the bytes in hex); the value of an
authorization header is written as its scheme and "****".
With --proxy-realm it also answers requests for an absolute address as a proxy would (the path
of the address served by itself), asking for the credentials with 407 (Basic with that realm).
With --credentials-on-stdin it reads "user:password" from its first line of standard input.
Every connection and every request is written to --dir/requests.log as it comes.
It prints "PORT <n>" once it takes connections and stops when its standard input closes.
"""

import argparse
import base64
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy-realm")
    parser.add_argument("--credentials-on-stdin", action="store_true")
    args = parser.parse_args()
    credentials = sys.stdin.readline().rstrip("\n") if args.credentials_on_stdin else ""
    realm = "Rimbo test"
    nonce = os.urandom(8).hex()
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

        def split_proxy(self):
            """The path asked for, and whether it came as an absolute address (to a proxy)."""
            if self.path.startswith("http://"):
                rest = self.path[len("http://"):]
                slash = rest.find("/")
                return (rest[slash:] if slash >= 0 else "/"), True
            return self.path, False

        def basic_ok(self, header):
            value = self.headers.get(header, "")
            if not value.startswith("Basic "):
                return False
            try:
                return base64.b64decode(value[6:]).decode("utf-8") == credentials
            except Exception:
                return False

        def digest_ok(self, method):
            value = self.headers.get("Authorization", "")
            if not value.startswith("Digest "):
                return False
            fields = {}
            for item in value[7:].split(","):
                key, _, val = item.strip().partition("=")
                fields[key] = val.strip('"')
            user, _, password = credentials.partition(":")
            md5 = lambda t: hashlib.md5(t.encode("utf-8")).hexdigest()
            ha1 = md5("%s:%s:%s" % (user, realm, password))
            ha2 = md5("%s:%s" % (method, fields.get("uri", "")))
            if "qop" in fields:
                expected = md5(":".join([ha1, fields.get("nonce", ""), fields.get("nc", ""),
                                         fields.get("cnonce", ""), fields["qop"], ha2]))
            else:
                expected = md5("%s:%s:%s" % (ha1, fields.get("nonce", ""), ha2))
            return fields.get("username") == user and fields.get("response") == expected

        def refuse(self, code, header, value):
            body = b"Refused\n"
            self.send_response(code)
            self.send_header(header, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length > 0 else b""
            path, proxied = self.split_proxy()
            log("POST " + self.path)
            if proxied and args.proxy_realm and not self.basic_ok("Proxy-Authorization"):
                self.refuse(407, "Proxy-Authenticate", 'Basic realm="%s"' % args.proxy_realm)
                return
            mode = path.lstrip("/").split("/")[0]
            if mode == "basic401" and not self.basic_ok("Authorization"):
                self.refuse(401, "WWW-Authenticate", 'Basic realm="%s"' % realm)
                return
            if mode == "digest401" and not self.digest_ok("POST"):
                self.refuse(401, "WWW-Authenticate",
                            'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (realm, nonce))
                return
            if mode not in ("post", "basic401", "digest401", "hold"):
                self.refuse(404, "X-Why", "no such post route")
                return
            head = "Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                head.encode("latin-1") + body)
            parts = []
            if message.is_multipart():
                for part in message.iter_parts():
                    parts.append({"name": part.get_param("name", header="content-disposition"),
                                  "filename": part.get_filename(),
                                  "type": part.get_content_type(),
                                  "hex": (part.get_payload(decode=True) or b"").hex()})
            # Credentials are never written down: only the scheme of an authorization shows.
            headers = {k: (v.split(" ")[0] + " ****" if "authorization" in k.lower() else v)
                       for k, v in self.headers.items()}
            with log_lock, open(os.path.join(folder, "posts.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": path, "proxied": proxied, "headers": headers,
                                    "parts": parts}) + "\n")
            # The sender's progress shows while the reply waits for the test's word.
            deadline = time.monotonic() + 60
            while (mode == "hold" and not os.path.exists(os.path.join(folder, "release"))
                   and time.monotonic() < deadline):
                time.sleep(0.05)
            reply = self.read_file("reply.txt") or b""
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def do_GET(self):
            log("GET " + self.path + " agent=" + str(self.headers.get("User-Agent")))
            parts = self.path.lstrip("/").split("/")
            mode = parts[0] if parts else ""
            code = 200
            if mode == "endless":
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                deadline = time.monotonic() + 120
                try:
                    while time.monotonic() < deadline:
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        time.sleep(0.1)
                except OSError:
                    pass  # the client gave up: what the test wants
                return
            if mode in ("zeros", "zeros-noclen") and len(parts) == 2:
                total = int(parts[1])
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if mode == "zeros":
                    self.send_header("Content-Length", str(total))
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                self.end_headers()
                block = bytes(65536)
                try:
                    while total > 0:
                        n = min(total, len(block))
                        self.wfile.write(block[:n])
                        total -= n
                except OSError:
                    pass  # the client stopped reading: what the test wants
                return
            if mode == "status" and len(parts) == 3:
                code = int(parts[1])
                body = self.read_file(parts[2])
            elif mode in ("files", "upd-rimbo", "noclen", "short") and len(parts) == 2:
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
