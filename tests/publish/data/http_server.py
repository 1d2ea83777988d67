"""HTTP server for the tests: records every request byte for byte and
answers by the path, on 127.0.0.1, on a port the system chooses.

    http_server.py LOG [--tls FOLDER]

Prints "port N" once it listens. Every connection is appended to LOG as one
line: the hex of all the bytes the client sent (request line, headers and
the Content-Length bytes of body that follow). With --tls the server speaks
TLS with a certificate for "localhost" and 127.0.0.1 that it makes itself
and writes to FOLDER/cert.pem, for the client to trust.

Answers by path (query text ignored):
  /missing          404 Not Found, two headers and a body
  /fail             500 Internal Server Error
  /redirect/PORT/P  302 with "Location: http://127.0.0.1:PORT/P"
  /short            200 with "Content-Length: 100" and 10 bytes, then the end
  /bodyonly         a body without status line and headers
  /badstatus        "HTTP/1.1 2000000 OK" and a body
  /cutheaders       the status line and one header, then the end
  /nothing          the end of the connection, without a byte
  /headonly         HEAD gets 200; any other method the end without a byte
  /slow             200, then one byte every 50 ms for as long as the client
                    reads
  anything else     200 OK, text/plain, "hello METHOD TARGET"
"""
import datetime
import os
import ssl
import sys
import threading
import time
from http.server import ThreadingHTTPServer
from socketserver import StreamRequestHandler


def make_certificate(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    import ipaddress

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder()
            .subject_name(name).issuer_name(name)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([
                x509.DNSName("localhost"),
                x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .sign(key, hashes.SHA256()))
    cert_path = os.path.join(folder, "cert.pem")
    key_path = os.path.join(folder, "key.pem")
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    return cert_path, key_path


def main():
    log_path = sys.argv[1]
    tls_folder = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--tls" else None
    lock = threading.Lock()

    class Handler(StreamRequestHandler):
        def handle(self):
            raw = b""
            try:
                while b"\r\n\r\n" not in raw:
                    chunk = self.connection.recv(4096)
                    if not chunk:
                        break
                    raw += chunk
                head = raw.split(b"\r\n\r\n", 1)[0]
                length = 0
                for line in head.split(b"\r\n")[1:]:
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                body_have = len(raw) - len(head) - 4
                while body_have < length:
                    chunk = self.connection.recv(4096)
                    if not chunk:
                        break
                    raw += chunk
                    body_have += len(chunk)
            except (OSError, ValueError):
                pass
            with lock, open(log_path, "a") as log:
                log.write(raw.hex() + "\n")
            if not raw:
                return
            request = head.split(b"\r\n")[0].decode("latin-1").split(" ")
            method = request[0]
            target = request[1] if len(request) > 1 else ""
            path = target.split("?")[0]
            if path.startswith("http://"):
                path = "/" + path[7:].partition("/")[2]
            if path == "/slow":
                try:
                    self.connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
                    while True:
                        self.connection.sendall(b".")
                        time.sleep(0.05)
                except OSError:
                    pass
                return
            if path == "/nothing" or (path == "/headonly" and method != "HEAD"):
                return
            if path == "/missing":
                answer = (b"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n"
                          b"X-Later: unread\r\n\r\n<p>gone</p>")
            elif path == "/fail":
                answer = (b"HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
                          b"Content-Length: 6\r\n\r\nbroken")
            elif path == "/short":
                answer = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nonly ten b"
            elif path == "/bodyonly":
                answer = b"hello without headers\r\n"
            elif path == "/badstatus":
                answer = b"HTTP/1.1 2000000 OK\r\nContent-Length: 2\r\n\r\nok"
            elif path == "/cutheaders":
                answer = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"
            elif path == "/longheader":
                answer = b"HTTP/1.0 200 OK\r\nX-Long: " + b"a" * 70000 + b"\r\nContent-Length: 2\r\n\r\nok"
            elif path.startswith("/redirect/"):
                port, _, rest = path[len("/redirect/"):].partition("/")
                answer = ("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:%s/%s\r\n"
                          "Content-Length: 0\r\n\r\n" % (port, rest)).encode()
            else:
                body = ("hello %s %s" % (method, target)).encode("latin-1")
                answer = (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          + str(len(body)).encode() + b"\r\n\r\n"
                          + (b"" if method == "HEAD" else body))
            try:
                self.connection.sendall(answer)
            except OSError:
                pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if tls_folder:
        cert, key = make_certificate(tls_folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
