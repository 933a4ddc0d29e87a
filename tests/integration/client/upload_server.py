"""A stand-in for a logger server script: takes the multipart POST and answers with the
result markers, or misbehaves in the way the request path asks for."""
import email.parser
import email.policy
import hashlib
import http.server
import sys
import time
import urllib.parse

CODE, END = b"\xca", b"\xcb"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
            b"Content-Type: " + self.headers["Content-Type"].encode() + b"\r\n\r\n" + body)
        parts = list(message.iter_parts()) if message.is_multipart() else []
        data = parts[0].get_payload(decode=True) if parts else b""
        name = parts[0].get_param("name", header="content-disposition") if parts else ""
        info = "len=%d sum=%s cl=%d key=%s name=%s" % (
            len(data), hashlib.md5(data).hexdigest()[:8], length,
            "ok" if query.get("k") == [sys.argv[1]] else "bad", name)

        mode = url.path.strip("/")
        self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
        if mode == "ok":
            self.wfile.write(CODE + b"1000 " + info.encode() + END + b"trailing")
        elif mode == "refused":
            self.wfile.write(CODE + b"17 Unknown logger" + END)
        elif mode == "noend":
            self.wfile.write(CODE + b"1000 partial")
            self.wfile.flush()
            time.sleep(3)
        elif mode == "closed":
            self.wfile.write(CODE + b"1000 cut")
        elif mode == "full":
            self.wfile.write(b"x" * 1100)
            self.wfile.flush()
            time.sleep(3)
        elif mode == "nomark":
            self.wfile.write(b"no code here" + END)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
