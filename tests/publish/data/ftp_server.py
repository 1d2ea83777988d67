"""FTP server for the tests: serves a folder on 127.0.0.1, on a port the
system chooses, to user "user" with password "secret".

    ftp_server.py ROOT LOG [--throttle BYTES_PER_SECOND]

Prints "port N" once it listens. Every command line it receives is appended
to LOG as received. A few names script faults:
  STOR .../nodir/...      553 Invalid directory.   (the name alone is stored)
  STOR .../twice*         553 INVALID Directory    (always)
  STOR .../denied/...     553 Permission denied.
  MKD  ...closeme         257, then the server closes the connection
  MKD  ...killnow         the server closes the connection without a reply
  PWD  in .../emptypwd    257 with an empty folder name
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, log_path = sys.argv[1], sys.argv[2]
    throttle = 0
    if len(sys.argv) > 4 and sys.argv[3] == "--throttle":
        throttle = int(sys.argv[4])
    log = open(log_path, "a", buffering=1)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log.write(line + "\n")
            log.flush()
            raw = arg or ""
            if cmd == "STOR":
                base = raw.rsplit("/", 1)[-1]
                if base.startswith("twice"):
                    self.respond("553 INVALID Directory")
                    return
                if "/nodir/" in raw:
                    self.respond("553 Invalid directory.")
                    return
                if "/denied/" in raw:
                    self.respond("553 Permission denied.")
                    return
            if cmd == "PWD" and self.fs.cwd.endswith("/emptypwd"):
                self.respond('257 "" is the current directory.')
                return
            if cmd == "MKD" and raw.endswith("closeme"):
                self.respond('257 "closeme" created.')
                self.close_when_done()
                return
            if cmd == "MKD" and raw.endswith("killnow"):
                self.close()
                return
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0
    if throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = throttle
        dtp.write_limit = throttle
        Handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
