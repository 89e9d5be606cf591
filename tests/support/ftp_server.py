#!/usr/bin/python3
"""A small FTP server for the synchronisation tests (pyftpdlib).

Listens on 127.0.0.1 at a free port and prints "PORT <n>" on a line of its
own once it accepts connections. One user, whose home is --root. With --tls
it speaks explicit FTPS (AUTH TLS) with a certificate it makes itself in the
--tls directory (for 127.0.0.1 and localhost), and requires TLS.

Faults are read from the JSON file --faults before each command that can
meet one, so a test can change them while the server runs:
  "cut_stor": n     an upload's data connection is dropped after n bytes (426)
  "cut_retr": n     a download's data connection is dropped after n bytes (426)
  "full": true      STOR answers 452 (the server's disk is full)
  "no_rename_over": true   RNTO onto an existing file answers 550
  "throttle": n     data connections move at most n bytes a second
  "stall_retr": n   a download sends n bytes, then nothing, and stays open

With --events, each control connection appends "connect" and each
successful login "login" to that file, one line each, so a test can count
them.
"""

import argparse
import json
import os
import subprocess
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

try:
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
except ImportError:  # python3-openssl missing
    TLS_DTPHandler = TLS_FTPHandler = None

FAULTS_FILE = None
EVENTS_FILE = None


def record(event):
    if EVENTS_FILE:
        with open(EVENTS_FILE, "a") as f:
            f.write(event + "\n")


_cache = {"key": None, "faults": {}}


def faults():
    # Parsed again only when the file changed: a transfer asks at every buffer.
    try:
        st = os.stat(FAULTS_FILE) if FAULTS_FILE else None
    except OSError:
        st = None
    key = (st.st_ino, st.st_mtime_ns, st.st_size) if st else None
    if key != _cache["key"]:
        found = {}
        if key:
            try:
                with open(FAULTS_FILE) as f:
                    found = json.load(f)
            except (OSError, ValueError):
                found = {}
        _cache["key"] = key
        _cache["faults"] = found
    return _cache["faults"]


class FaultMixin:
    """Drops the data connection after a set number of bytes."""

    def _limit(self):
        f = faults()
        return f.get("cut_stor") if self.receive else f.get("cut_retr")

    def handle_read(self):
        limit = self._limit()
        super().handle_read()
        if limit is not None and self.tot_bytes_received >= limit:
            self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
            self.transfer_finished = False
            self.close()

    handle_read_event = handle_read

    def writable(self):
        stall = faults().get("stall_retr")
        if not self.receive and stall is not None and self.tot_bytes_sent >= stall:
            return False
        return super().writable()

    def send(self, data):
        stall = faults().get("stall_retr")
        if stall is not None:
            data = data[:max(0, stall - self.tot_bytes_sent)]
            if not data:
                return 0
        limit = self._limit()
        if limit is not None:
            room = limit - self.tot_bytes_sent
            if room <= 0:
                self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
                self.transfer_finished = False
                self.close()
                return 0
            data = data[:room]
        return super().send(data)


class PlainDTP(FaultMixin, ThrottledDTPHandler):
    pass


def make_tls_dtp():
    class TlsDTP(FaultMixin, TLS_DTPHandler):
        # The handler waits to be readable before it reads the TLS handshake
        # and the closing alert of a download, which curl sends before it
        # reads anything: say readable while either is under way.
        def readable(self):
            if self._ssl_accepting or self._ssl_closing or self._ssl_want_read:
                return True
            return super().readable()

    return TlsDTP


class FaultsMixin:
    def ftp_STOR(self, file, mode="w"):
        if faults().get("full"):
            self.respond("452 Insufficient storage space on the server.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        if faults().get("no_rename_over") and os.path.exists(path):
            self._rnfr = None
            self.respond("550 Cannot rename onto an existing file.")
            return
        return super().ftp_RNTO(path)

    def on_login(self, username):
        record("login")
        return super().on_login(username)

    def on_connect(self):
        record("connect")
        rate = faults().get("throttle")
        if rate and hasattr(self.dtp_handler, "read_limit"):
            self.dtp_handler.read_limit = rate
            self.dtp_handler.write_limit = rate


class PlainHandler(FaultsMixin, FTPHandler):
    dtp_handler = PlainDTP


def make_certificate(directory):
    cert = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(directory, exist_ok=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
             "-keyout", key, "-out", cert, "-days", "3", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    global FAULTS_FILE, EVENTS_FILE
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="user")
    p.add_argument("--password", default="secret")
    p.add_argument("--faults")
    p.add_argument("--events")
    p.add_argument("--tls", help="directory of the certificate (made when missing)")
    a = p.parse_args()
    FAULTS_FILE = a.faults
    EVENTS_FILE = a.events

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")

    if a.tls:
        if TLS_FTPHandler is None:
            print("NO-TLS", flush=True)
            return 3
        cert, key = make_certificate(a.tls)

        class TlsHandler(FaultsMixin, TLS_FTPHandler):
            dtp_handler = make_tls_dtp()
            certfile = cert
            keyfile = key
            tls_control_required = True
            tls_data_required = True

        handler = TlsHandler
    else:
        handler = PlainHandler
    handler.authorizer = auth
    handler.banner = "test server ready"
    handler.auth_failed_timeout = 0.1
    handler.passive_ports = None
    handler.permit_foreign_addresses = False

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()
    return 0


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    sys.exit(main())
