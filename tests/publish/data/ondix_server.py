"""Server-extension test server: the upload program and the section folders,
on 127.0.0.1, on a port the system chooses.

    ondix_server.py ROOT        serve; prints "port N" once it listens
    ondix_server.py --known     prints the known answers, one per line

ROOT/config.json (read on every request, so a test may change it):
  users      {"name": "password"}
  rights     the text of the rights reply
  sections   {"base": "path/"}: where MPUT and DEL of a base go, below ROOT
  challenge  a fixed challenge instead of 32 random letters (31 or 33 letters
             make the client give up)
  fail       {"ACTION name": how}: "500" answers 500, "N" answers "N...",
             "empty" answers 200 with no body, "slow" waits 30 s first,
             "hang" reads the request and then waits, without an answer
             and storing nothing, until the client goes,
             "drop" reads the request and closes without an answer,
             "stall" answers "Y" after the request's lines and reads the
             rest only 5 s later, "ycut" answers "Y" after the lines and
             closes without reading the rest, "drip" answers "Y" and then a
             byte every 0.3 s for 60 s
  hostile    {"file name": how} for GET of a file (HEAD answers as usual):
             "short" announces 99000 bytes more than it sends and closes,
             "long" sends 2 MB more than it announces, "endless" announces
             no length and sends until the client goes, "stall" sends the
             headers and half the file and then nothing for 120 s, "cut"
             announces no length, sends half the file and closes, "drip"
             announces no length and sends a byte every 0.3 s for 60 s;
             in HTTP/1.1 chunks of 100 bytes, without a length (the HEAD
             has none either): "chunked" the whole file, "chunkcut" half of
             its chunks and then the end, "chunkbad" a size line that is no
             number after half of them
GET and HEAD serve files below ROOT (404 when missing); the path of each
file asked for by GET (below ROOT) is appended to ROOT/gets.log. Every POST is the
upload program: its lines are checked (the response against MD5 of the
challenge and the password, as the client must compute it), CHPASS is
decrypted with DES, and the request is appended to ROOT/log.jsonl as
{"actn", "user", "base", "param", "size", "agent", "ok"}.
"""
import hashlib
import json
import os
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote


def nibble_letters(data):
    return "".join(chr(65 + (b & 15)) + chr(65 + (b >> 4)) for b in data)


def challenge_response(text):
    return nibble_letters(hashlib.md5(text.encode("latin-1")).digest())


def des_key(current):
    return bytes(b or 1 for b in hashlib.md5(current.encode("latin-1")).digest()[:8])


def des_ecb(key, data, decrypt):
    from cryptography.hazmat.primitives.ciphers import Cipher, modes
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
    # TripleDES with an 8-byte key is single DES.
    cipher = Cipher(TripleDES(key), modes.ECB())
    op = cipher.decryptor() if decrypt else cipher.encryptor()
    return op.update(data) + op.finalize()


def encrypt_new_password(new, current):
    block = (new.encode("latin-1") + b"\r" * 16)[:16]
    return nibble_letters(des_ecb(des_key(current), block, False))


def decrypt_new_password(param, current):
    raw = bytes((ord(param[2 * i]) - 65) | ((ord(param[2 * i + 1]) - 65) << 4) for i in range(16))
    return des_ecb(des_key(current), raw, True).rstrip(b"\r").decode("latin-1")


def known():
    print(nibble_letters(b"\x3c"), nibble_letters(b"\x00"))
    print(encrypt_new_password("newpass1", "oldpass"))
    print(encrypt_new_password("newpass1", "pw18"))
    print(challenge_response("0123456789ABCDEF0123456789ABCDEF" + "secret"))


def main():
    root = sys.argv[1]
    lock = threading.Lock()
    challenges = {}

    def config():
        with open(os.path.join(root, "config.json")) as f:
            return json.load(f)

    def save_config(c):
        with open(os.path.join(root, "config.json"), "w") as f:
            json.dump(c, f)

    def log(entry):
        with open(os.path.join(root, "log.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def answer(self, code, body=b"", reason=None):
            self.send_response(code, reason)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def serve_file(self):
            path = os.path.normpath(os.path.join(root, unquote(self.path.split("?")[0]).lstrip("/")))
            if not path.startswith(os.path.abspath(root)) or not os.path.isfile(path):
                return self.answer(404, b"Not found")
            with open(path, "rb") as f:
                data = f.read()
            c = config()
            if c.get("slowget") and path.endswith(c["slowget"]):
                time.sleep(30)
            how = c.get("hostile", {}).get(os.path.basename(path))
            if how and how.startswith("chunk"):
                return self.chunks(how, data)
            if how and self.command == "GET":
                return self.hostile(how, data)
            self.answer(200, data)

        def chunks(self, how, data):
            head = b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            if self.command == "HEAD":
                self.wfile.write(head + b"\r\n")
                self.close_connection = True
                return
            pieces = [data[i:i + 100] for i in range(0, len(data), 100)]
            out = head + b"Transfer-Encoding: chunked\r\n\r\n"
            for n, piece in enumerate(pieces):
                if n == len(pieces) // 2 and how != "chunked":
                    if how == "chunkbad":
                        out += b"zz\r\n" + piece + b"\r\n0\r\n\r\n"
                    break
                out += b"%x\r\n" % len(piece) + piece + b"\r\n"
            else:
                out += b"0\r\n\r\n"
            try:
                self.wfile.write(out)
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True

        def hostile(self, how, data):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if how == "short":
                self.send_header("Content-Length", str(len(data) + 99000))
            elif how in ("long", "stall"):
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                if how == "short":
                    self.wfile.write(data)
                elif how == "long":
                    self.wfile.write(data + b"X" * (2 << 20))
                elif how == "endless":
                    self.wfile.write(data)
                    chunk = b"E" * 65536
                    while True:
                        self.wfile.write(chunk)
                elif how == "stall":
                    self.wfile.write(data[:len(data) // 2])
                    self.wfile.flush()
                    time.sleep(120)
                elif how == "cut":
                    self.wfile.write(data[:len(data) // 2])
                elif how == "drip":
                    self.drip(data)
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True

        def drip(self, data):
            end = time.monotonic() + 60
            i = 0
            while time.monotonic() < end:
                self.wfile.write(data[i % max(len(data), 1):][:1] or b"d")
                self.wfile.flush()
                i += 1
                time.sleep(0.3)

        def do_GET(self):
            with open(os.path.join(root, "gets.log"), "a") as f:
                f.write(unquote(self.path.split("?")[0]).lstrip("/") + "\n")
            self.serve_file()

        def do_HEAD(self):
            self.serve_file()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            # The request's lines first: some answers come before the data.
            chunks, have = [], 0
            for _ in range(6):
                if have >= length:
                    break
                line = self.rfile.readline(min(65536, length - have))
                if not line:
                    break
                chunks.append(line)
                have += len(line)
            early = [l.rstrip(b"\r\n").decode("latin-1") for l in chunks]
            if len(early) >= 5:
                how = config().get("fail", {}).get(early[3][5:] + " " + early[4])
                if how in ("stall", "ycut", "drip"):
                    log({"actn": early[3][5:], "param": early[4], "early": how})
                    self.send_response(200)
                    self.send_header("Content-Type", "text/plain")
                    self.end_headers()
                    self.wfile.write(b"Y")
                    self.wfile.flush()
                    self.close_connection = True
                    if how == "stall":
                        time.sleep(5)
                        try:
                            while self.rfile.read(1 << 20):
                                pass
                        except OSError:
                            pass
                    elif how == "drip":
                        try:
                            self.drip(b"Y")
                        except OSError:
                            pass
                    # "ycut": the close, with the data unread, resets the
                    # connection under the sender.
                    return
            while have < length:
                chunk = self.rfile.read(min(1 << 20, length - have))
                if not chunk:
                    break
                chunks.append(chunk)
                have += len(chunk)
            body = b"".join(chunks)
            parts = body.split(b"\r\n", 6)
            lines = [p.decode("latin-1") for p in parts[:6]]
            while len(lines) < 6:
                lines.append("")
            user = lines[0][5:]
            pass_ = lines[1][5:]
            base = lines[2][5:]
            actn = lines[3][5:]
            param = lines[4]
            c = config()
            entry = {"actn": actn, "user": user, "base": base, "param": param,
                     "agent": self.headers.get("User-Agent", ""),
                     "type": self.headers.get("Content-Type", "")}
            if actn == "GETMYRIGHTS":
                log(entry)
                return self.answer(200, c.get("rights", "").encode("latin-1"))
            if actn == "AUTHINI":
                ch = c.get("challenge") or "".join(secrets.choice("ABCDEFGHIJKLMNOP0123456789") for _ in range(32))
                with lock:
                    challenges[user] = ch
                log(entry)
                return self.answer(200, (ch + "\r\n").encode("latin-1"))
            with lock:
                ch = challenges.pop(user, None)
            password = c.get("users", {}).get(user)
            ok = ch is not None and password is not None and pass_ == challenge_response((ch + password)[:255])
            entry["ok"] = ok
            data = b""
            if actn == "MPUT":
                entry["size"] = int(lines[5] or "0")
                data = parts[6] if len(parts) > 6 else b""
                entry["data_ok"] = len(data) == entry["size"]
            how = c.get("fail", {}).get(actn + " " + param)
            if how == "slow":
                log(entry)
                time.sleep(30)
            if how == "hang":
                log(entry)
                try:
                    while self.rfile.read(1):
                        pass
                except OSError:
                    pass
                self.close_connection = True
                return
            if how == "drop":
                log(entry)
                self.close_connection = True
                return
            if how == "500":
                log(entry)
                return self.answer(500, b"Internal error", "Internal Server Error")
            if how == "N":
                log(entry)
                return self.answer(200, b"N: refused by the test")
            if how == "empty":
                log(entry)
                return self.answer(200, b"")
            if not ok:
                log(entry)
                return self.answer(200, b"N: password")
            folder = os.path.join(root, c.get("sections", {}).get(base, "_nowhere/"))
            if actn == "MPUT":
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, param), "wb") as f:
                    f.write(data)
            elif actn == "DEL":
                target = os.path.join(folder, param)
                if os.path.exists(target):
                    os.remove(target)
            elif actn == "CHPASS":
                entry["new"] = decrypt_new_password(param, password)
                c["users"][user] = entry["new"]
                save_config(c)
            log(entry)
            self.answer(200, b"Y")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1:] == ["--known"]:
        known()
    else:
        main()
