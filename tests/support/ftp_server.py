#!/usr/bin/python3
"""A throw-away FTP server on 127.0.0.1 for the tests and the benchmark.

Serves --root to one user with a password (full rights) and to anonymous logins (read only) on a
port the system picks, prints that port on a line of its own and serves until it is killed, or,
with --watch-stdin, until its standard input reaches its end (so it dies with the test that
started it). Needs Debian's python3-pyftpdlib: start it with /usr/bin/python3.

--host picks the listening address (127.0.0.1, or ::1 for IPv6). --certfile (a PEM file holding
the server's key, certificate and chain) offers explicit TLS ("AUTH TLS"; needs Debian's
python3-openssl). --commands appends every command line the server receives to a file, the
password replaced by "***", so a test can tell what reached the server.
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log", help="file for the server's log of every command")
    parser.add_argument("--watch-stdin", action="store_true")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--certfile")
    parser.add_argument("--commands")
    parser.add_argument("--cut-data-tls", action="store_true",
                        help="end data connections without close_notify")
    parser.add_argument("--refuse-prot", action="store_true",
                        help="answer PROT with 534: no encrypted data connections")
    args = parser.parse_args()

    if args.log:
        logging.basicConfig(filename=args.log, level=logging.INFO)
    else:
        logging.basicConfig(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root)

    if args.certfile:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = args.certfile
    else:
        base = FTPHandler

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.commands:
                shown = cmd + " ***" if cmd == "PASS" else line
                with open(args.commands, "a") as record:
                    record.write(shown + "\n")
            super().pre_process_command(line, cmd, arg)

        def ftp_PROT(self, line):
            if args.refuse_prot:
                self.respond("534 Request denied for policy reasons.")
            else:
                super().ftp_PROT(line)

    handler = Handler
    if args.certfile:
        from pyftpdlib.handlers import TLS_DTPHandler

        class DataHandler(TLS_DTPHandler):
            # A client may begin the data connection's TLS before it sends the transfer command
            # (curl does); the library's handler would take those bytes for a closed connection.
            def readable(self):
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                if not self.receive and not self._initialized:
                    return False
                return super().readable()

            def close(self):
                if args.cut_data_tls:
                    self._error = True  # the plain close, without the TLS one
                super().close()

        handler.dtp_handler = DataHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.05  # a refused login answers at once
    handler.banner = "duduved test server ready."

    server = FTPServer((args.host, 0), handler)
    print(server.socket.getsockname()[1], flush=True)

    if args.watch_stdin:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()

    server.serve_forever()


if __name__ == "__main__":
    main()
