#!/usr/bin/env python3
"""An FTP server of the test's own on loopback (pyftpdlib), for the transfer tests.

    ftp_server.py --dir FOLDER [--port PORT] [--read-limit BYTES] [--no-mlsd]
                  [--stall-after BYTES] [--trickle BYTES] [--no-size] [--refuse-size]
                  [--refuse-mdtm]

Reads the user name and the password from two lines of its standard input (never from its
arguments), serves FOLDER/home to that user on 127.0.0.1 (on PORT when given, else on a free
port) and writes every command it receives to FOLDER/commands.log, one line each, with the
argument of PASS replaced by "****". Once it takes connections it prints "PORT <port>" on
standard output. --read-limit slows uploads to that many bytes a second; --no-mlsd refuses MLSD
as an older server does. --stall-after sends that many bytes of every downloaded file, then
nothing more while the data connection stays open (two minutes at most), as a server that hangs
does. --trickle sends every downloaded file at that many bytes a second, one byte at a time, as
a server on a dying line does. --no-size leaves the size out of MLSD listings, as a server that
does not tell it; --refuse-size answers SIZE with 550, as some servers do outside ASCII mode
(MLSD sizes stay); --refuse-mdtm answers MDTM with 550, as a server that does not tell a
file's time. It ends when its standard input closes or it is terminated.
"""

import argparse
import os
import signal
import sys
import threading

import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--read-limit", type=int, default=0)
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--stall-after", type=int, default=-1)
    parser.add_argument("--trickle", type=int, default=0)
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--refuse-size", action="store_true")
    parser.add_argument("--refuse-mdtm", action="store_true")
    args = parser.parse_args()
    ended = threading.Event()

    user = sys.stdin.readline().rstrip("\n")
    password = sys.stdin.readline().rstrip("\n")
    home = os.path.join(args.dir, "home")
    os.makedirs(home, exist_ok=True)
    log_path = os.path.join(args.dir, "commands.log")
    log = open(log_path, "a", buffering=1)
    os.chmod(log_path, 0o600)
    lock = threading.Lock()

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")

    class Handler(FTPHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            if args.no_size:
                self._current_facts = [f for f in self._current_facts if f != "size"]
                self._available_facts = [f for f in self._available_facts if f != "size"]

        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd == "PASS" else line
            with lock:
                log.write(shown + "\n")
            if args.no_mlsd and cmd == "MLSD":
                self.respond("500 Command \"MLSD\" not understood.")
                return
            if args.refuse_size and cmd == "SIZE":
                self.respond("550 SIZE not allowed in binary mode.")
                return
            if args.refuse_mdtm and cmd == "MDTM":
                self.respond("550 Could not get file modification time.")
                return
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready."
    # A refused login answers at once: the tests need no brake on guessing.
    Handler.auth_failed_timeout = 0.1
    # Active mode connects back to the test's own ephemeral ports.
    Handler.permit_privileged_ports = False
    if args.read_limit > 0:
        class Slow(ThrottledDTPHandler):
            read_limit = args.read_limit
        Handler.dtp_handler = Slow

    server_class = FTPServer
    if args.stall_after >= 0 or args.trickle > 0:
        class Stalling(FileProducer):
            # The first bytes, then a data connection that stays open and silent: each
            # connection has its own thread, so the control connections still answer.
            def more(self):
                if args.trickle > 0:
                    if ended.wait(1.0 / args.trickle):
                        return b""
                    return self.file.read(1)
                if args.stall_after > 0 and not getattr(self, "sent", False):
                    self.sent = True
                    return self.file.read(args.stall_after)
                ended.wait(120)
                return b""

        import pyftpdlib.handlers
        pyftpdlib.handlers.FileProducer = Stalling
        Handler.use_sendfile = False
        server_class = ThreadedFTPServer

    server = server_class(("127.0.0.1", args.port), Handler)
    server.max_cons = 16
    port = server.socket.getsockname()[1]

    def stop(*_):
        ended.set()
        server.close_all()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    # The end of standard input ends the server.
    threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    print("PORT %d" % port, flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
