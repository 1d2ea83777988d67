"""SMTP server for the tests (aiosmtpd) on 127.0.0.1.

    smtp_server.py LOG [--refuse-helo] [--refuse-mail]

Prints "port N" once it listens. Appends one JSON object a line to LOG for
every HELO ({"helo": name}), MAIL FROM ({"mail": address}), RCPT TO
({"rcpt": address}) and message ({"data": the text after the server removed
the dot-stuffing, "from", "to"}). --refuse-helo answers HELO with 500,
--refuse-mail answers MAIL FROM with 550.
"""
import json
import socket
import sys
import threading
import time

from aiosmtpd.controller import Controller


def free_port():
    # Controller(port=0) cannot report the port it got: take one first.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    log_path = sys.argv[1]
    refuse_helo = "--refuse-helo" in sys.argv
    refuse_mail = "--refuse-mail" in sys.argv
    lock = threading.Lock()

    def log(entry):
        with lock, open(log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")

    class Handler:
        async def handle_HELO(self, server, session, envelope, hostname):
            log({"helo": hostname})
            if refuse_helo:
                return "500 HELO refused by the test"
            session.host_name = hostname
            return "250 test.example"

        async def handle_MAIL(self, server, session, envelope, address, options):
            log({"mail": address})
            if refuse_mail:
                return "550 Sender refused by the test"
            envelope.mail_from = address
            return "250 OK"

        async def handle_RCPT(self, server, session, envelope, address, options):
            log({"rcpt": address})
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            log({"data": envelope.content.decode("latin-1"), "from": envelope.mail_from,
                 "to": envelope.rcpt_tos})
            return "250 Message accepted"

    for _ in range(20):
        port = free_port()
        controller = Controller(Handler(), hostname="127.0.0.1", port=port)
        try:
            controller.start()
            break
        except Exception:
            time.sleep(0.1)
    else:
        sys.exit(1)
    print("port %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
