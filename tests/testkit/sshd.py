#!/usr/bin/env python3
"""An SSH server of the test's own on loopback, for the SFTP host-key tests.

    sshd.py --dir FOLDER [--port PORT] [--authorized-keys FILE] [--sftp-start FOLDER]

Makes a throw-away ed25519 host key in FOLDER (a new one at every start), writes a config of
its own there and runs `/usr/sbin/sshd -D -e -f <config>` on 127.0.0.1: on PORT when given (a
server started again on the port of the one before), else on a free port. Once the server takes
connections it prints "PORT <port>" and "KEY <host key file>" on standard output, one line each.
It stops the server and ends when its standard input closes or it is terminated. Without
--authorized-keys nobody can log in (the tests only read the server's key); with it, the user
running the server logs in with a key of that file (a throw-away key of the test's), and a
password is asked and refused; --sftp-start names the folder SFTP sessions start in (the
user's own home is never used). The distribution's sshd service is never used.
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import time

SSHD = "/usr/sbin/sshd"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def new_host_key(folder):
    n = 1
    while os.path.exists(os.path.join(folder, "host_key_%d" % n)):
        n += 1
    key = os.path.join(folder, "host_key_%d" % n)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "rimbo-test",
                    "-f", key], check=True, stdin=subprocess.DEVNULL)
    os.chmod(key, 0o600)
    return key


def write_config(folder, port, key, authorized_keys, sftp_start):
    config = os.path.join(folder, "sshd_config_%d" % port)
    if authorized_keys:
        # The keys file lies in the test's temporary folder, under /tmp: not the owner's home.
        logins = ["PasswordAuthentication yes",
                  "PubkeyAuthentication yes",
                  "PermitRootLogin prohibit-password",
                  "StrictModes no",
                  "AuthorizedKeysFile %s" % authorized_keys]
    else:
        logins = ["PasswordAuthentication no",
                  "PubkeyAuthentication no",
                  "PermitRootLogin no",
                  "AuthorizedKeysFile none"]
    sftp = "Subsystem sftp internal-sftp"
    if sftp_start:
        sftp += " -d %s" % sftp_start
    with open(config, "w") as f:
        f.write("\n".join([
            "Port %d" % port,
            "ListenAddress 127.0.0.1",
            "HostKey %s" % key,
            "PidFile none",
            "UsePAM no",
            "KbdInteractiveAuthentication no"] + logins + [
            sftp,
            "LogLevel INFO",
            ""]))
    return config


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--authorized-keys", default="")
    parser.add_argument("--sftp-start", default="")
    args = parser.parse_args()

    if not os.path.exists(SSHD):
        print("ERROR %s is not installed (scripts/install-deps.sh adds openssh-server)" % SSHD,
              flush=True)
        return 1
    # The folder sshd's unprivileged child is shut in; the package makes it only when its
    # service starts, which the tests never do.
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)

    port = args.port or free_port()
    key = new_host_key(args.dir)
    config = write_config(args.dir, port, key, args.authorized_keys, args.sftp_start)
    log = open(os.path.join(args.dir, "sshd_%d.log" % port), "ab")
    server = subprocess.Popen([SSHD, "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                              stdout=log, stderr=log)

    def stop(code=0):
        if server.poll() is None:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        sys.exit(code)

    signal.signal(signal.SIGTERM, lambda *_: stop())

    # A port freed a moment ago by the server before may need a short while.
    deadline = time.monotonic() + 15
    while not accepts(port):
        if server.poll() is not None or time.monotonic() > deadline:
            print("ERROR sshd did not start, see %s" % log.name, flush=True)
            stop(1)
        time.sleep(0.05)

    print("PORT %d" % port, flush=True)
    print("KEY %s" % key, flush=True)
    sys.stdin.read()
    stop()


if __name__ == "__main__":
    sys.exit(main())
