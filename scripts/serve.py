#!/usr/bin/python3
"""Serves the browser build's folder on 127.0.0.1.

  serve.py FOLDER [--port N]      (port 8000 by default; 0 picks a free one)

A file with a brotli (FILE.br) or gzip (FILE.gz) copy beside it is sent as that
copy with its Content-Encoding, when the browser accepts it. Every answer asks
the browser to check back before reusing it (ETag, no-cache), so a new build is
seen at once; the service worker is what keeps the page for offline visits.
"""
import http.server
import os
import posixpath
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".md": "text/markdown; charset=utf-8",
    ".png": "image/png",
    ".bmp": "image/bmp",
    ".s3m": "application/octet-stream",
}
# Preferred first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 excluded)."""
    names = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        if not fields[0]:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if q > 0:
            names.add(fields[0].lower())
    return names


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "zanfir"
    sys_version = ""
    root = "."
    quiet = False

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)

    def end_headers(self):
        self.server.bytes_sent += sum(len(line) for line in getattr(self, "_headers_buffer", []))
        super().end_headers()

    def _path(self):
        """The file asked for, inside the root, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        path = posixpath.normpath(path)
        if path in ("/", "."):
            path = "/index.html"
        parts = [p for p in path.split("/") if p]
        if any(p in ("..", ".") or p.startswith(".") for p in parts):
            return None
        full = os.path.join(self.root, *parts)
        return full if os.path.isfile(full) else None

    def _send(self, head_only):
        full = self._path()
        if full is None:
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head_only:
                self.wfile.write(body)
                self.server.bytes_sent += len(body)
            return
        ok = accepted(self.headers.get("Accept-Encoding"))
        sent, coding = full, None
        for name, suffix in ENCODINGS:
            if name in ok and os.path.isfile(full + suffix):
                sent, coding = full + suffix, name
                break
        stat = os.stat(sent)
        etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}-{coding or "identity"}"'
        common = [
            ("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream")),
            ("ETag", etag),
            ("Cache-Control", "no-cache"),
            ("Vary", "Accept-Encoding"),
        ]
        if etag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            for name, value in common:
                self.send_header(name, value)
            self.end_headers()
            return
        self.send_response(200)
        for name, value in common:
            self.send_header(name, value)
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if head_only:
            return
        with open(sent, "rb") as f:
            while True:
                chunk = f.read(1 << 16)
                if not chunk:
                    break
                self.wfile.write(chunk)
                self.server.bytes_sent += len(chunk)

    def do_GET(self):
        self._send(head_only=False)

    def do_HEAD(self):
        self._send(head_only=True)


def make_server(root, port=0, quiet=True):
    """A threading server for `root` on 127.0.0.1; not yet serving."""
    handler = type("SiteHandler", (Handler,), {"root": os.path.abspath(root), "quiet": quiet})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    # What went over the wire, headers included: what a visit cost.
    server.bytes_sent = 0
    return server


def main(argv):
    args = argv[1:]
    port = 8000
    if "--port" in args:
        i = args.index("--port")
        try:
            port = int(args[i + 1])
        except (IndexError, ValueError):
            sys.stderr.write("serve: --port needs a number\n")
            return 2
        del args[i:i + 2]
    if len(args) != 1 or not os.path.isdir(args[0]):
        sys.stderr.write(__doc__)
        return 2
    server = make_server(args[0], port, quiet=False)
    print(f"Serving zanfir on http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
