"""FTP server for the tests: serves a folder on 127.0.0.1, on a port the
system chooses, to user "user" with password "secret".

    ftp_server.py ROOT LOG [--throttle BYTES_PER_SECOND] [--refuse-port]
                  [--port N]

Prints "port N" once it listens (on N when given: a server started again). Every command line it receives is appended
to LOG as received. A few names script faults:
  STOR .../nodir/...      553 Invalid directory.   (the name alone is stored)
  STOR .../twice*         553 INVALID Directory    (always)
  STOR .../denied/...     553 Permission denied.
  MKD  ...closeme         257, then the server closes the connection
  MKD  ...killnow         the server closes the connection without a reply
  PWD  in .../emptypwd    257 with an empty folder name
  LIST of .../stall       one line of the listing, then the data connection
                          stays open and silent
  LIST of .../cutlist     one line, then the data connection closes: 426
  RETR .../fail425*       425 Can't open data connection.
  RETR .../cutshort*      the first 64 KiB, then the data connection
                          closes: 426
  CWD  ...bye421          421, then the server closes the connection
A missing file or folder gives the server's own 550 on RETR and LIST.
With --refuse-port every PORT gets 502 (a server that allows passive mode
only).
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, log_path = sys.argv[1], sys.argv[2]
    throttle = 0
    options = sys.argv[3:]
    if "--throttle" in options:
        throttle = int(options[options.index("--throttle") + 1])
    refuse_port = "--refuse-port" in options
    port = int(options[options.index("--port") + 1]) if "--port" in options else 0
    log = open(log_path, "a", buffering=1)
    first_line = b"-rw-r--r--   1 user     group          5 Jan 01  2020 first.htm\r\n"

    class CutShort:
        """A file whose reading fails after the first block."""
        def __init__(self, f):
            self.f = f
            self.name = f.name
            self.reads = 0
            self.closed = False

        def read(self, size):
            self.reads += 1
            if self.reads > 1:
                raise OSError(5, "Input/output error")
            return self.f.read(size)

        def close(self):
            self.closed = True
            self.f.close()

    def one_line_then_failure():
        yield first_line
        raise OSError(5, "Input/output error")

    class Handler(FTPHandler):
        stall_pending = False

        def stall(self):
            # One line of the listing and no end: the data connection stays
            # open and silent.
            self.stall_pending = False
            self.data_channel.push(first_line)

        def _on_dtp_connection(self):
            FTPHandler._on_dtp_connection(self)
            if self.stall_pending and self.data_channel is not None:
                self.stall()

        def ftp_LIST(self, path):
            if path.rstrip("/").endswith("/stall"):
                self.stall_pending = True
                if self.data_channel is not None:
                    self.respond("125 Data connection already open. Transfer starting.")
                    self.stall()
                else:
                    self.respond("150 File status okay. About to open data connection.")
                return path
            if path.rstrip("/").endswith("/cutlist"):
                self.push_dtp_data(BufferedIteratorProducer(one_line_then_failure()), isproducer=True, cmd="LIST")
                return path
            return FTPHandler.ftp_LIST(self, path)

        def ftp_RETR(self, file):
            base = file.rsplit("/", 1)[-1]
            if base.startswith("fail425"):
                self.respond("425 Can't open data connection.")
                return
            if base.startswith("cutshort"):
                fd = CutShort(self.fs.open(file, "rb"))
                self.push_dtp_data(FileProducer(fd, self._current_type), isproducer=True, file=fd, cmd="RETR")
                return file
            return FTPHandler.ftp_RETR(self, file)

        def pre_process_command(self, line, cmd, arg):
            log.write(line + "\n")
            log.flush()
            raw = arg or ""
            if cmd == "PORT" and refuse_port:
                self.respond("502 Active mode is not allowed here.")
                return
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
            if cmd == "CWD" and raw.endswith("bye421"):
                self.respond("421 Service not available, closing control connection.")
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
    server = FTPServer(("127.0.0.1", port), Handler)
    print("port %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
