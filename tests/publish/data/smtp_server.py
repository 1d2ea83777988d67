"""SMTP server for the tests (aiosmtpd) on 127.0.0.1.

    smtp_server.py LOG [OPTION...]

Prints "port N" once it listens. Appends one JSON object a line to LOG for
every HELO ({"helo": name}), MAIL FROM ({"mail": address}), RCPT TO
({"rcpt": address}) and message ({"data": the text after the server removed
the dot-stuffing, "from", "to", and "text" and "subject": the body and the
subject as a mail reader decodes them by the message's own MIME headers}). A recipient whose address starts with
"refused" gets 550. The options make the server misbehave:
  --refuse-helo          HELO gets 500
  --refuse-mail          MAIL FROM gets 550
  --greeting-421         the greeting is 421, then the server closes
  --no-greeting          the server closes before its greeting
  --data-250             DATA gets "250 OK" instead of 354; no message follows
  --refuse-data          DATA gets 554
  --close-after-data     DATA gets no reply: the server closes
  --silent-after-data    DATA gets no reply, the connection stays open
  --refuse-message       the message (the final dot) gets 554
  --silent-after-message the message gets no reply, the connection stays open
"""
import asyncio
import email
import email.policy
import json
import socket
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP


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
    options = set(sys.argv[2:])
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

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            log({"rcpt": address})
            if address.startswith("refused"):
                return "550 No such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if "--silent-after-message" in options:
                await asyncio.sleep(3600)
            if "--refuse-message" in options:
                return "554 Message refused by the test"
            message = email.message_from_bytes(envelope.content, policy=email.policy.default)
            log({"data": envelope.content.decode("latin-1"), "from": envelope.mail_from,
                 "to": envelope.rcpt_tos, "text": message.get_content(),
                 "subject": str(message["subject"] or "")})
            return "250 Message accepted"

    class MisbehavingSMTP(SMTP):
        async def _handle_client(self):
            if "--no-greeting" in options:
                self.transport.close()
                return
            if "--greeting-421" in options:
                await self.push("421 Too busy, try again later")
                self.transport.close()
                return
            await SMTP._handle_client(self)

        async def smtp_DATA(self, arg):
            if "--data-250" in options:
                await self.push("250 OK")
                return
            if "--refuse-data" in options:
                await self.push("554 Transaction refused by the test")
                return
            if "--close-after-data" in options:
                self.transport.close()
                return
            if "--silent-after-data" in options:
                await asyncio.sleep(3600)
                return
            await SMTP.smtp_DATA(self, arg)

    class MisbehavingController(Controller):
        def factory(self):
            return MisbehavingSMTP(self.handler, **self.SMTP_kwargs)

    for _ in range(20):
        port = free_port()
        controller = MisbehavingController(Handler(), hostname="127.0.0.1", port=port)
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
