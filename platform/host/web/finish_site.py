#!/usr/bin/python3
"""Finishes the browser build's folder: writes the service worker with this
build's version (a hash of the files it keeps) and a brotli and a gzip copy
beside every file worth compressing, for the server to send.

  finish_site.py SW_TEMPLATE SITE BROTLI
"""
import gzip
import hashlib
import json
import os
import subprocess
import sys

# What the page needs to open and play offline; the page's address first.
KEPT = ["./", "index.html", "page.js", "look_ahead.js", "data_files.js", "zanfir.js", "zanfir.wasm",
        "sondrel4.s3m", "quimbel2.bmp", "manifest.webmanifest", "icons/zanfir-32.png",
        "icons/zanfir-144.png"]
# Fetched only when wanted, and then kept too: a new build of them is a new
# version as well.
LATER = ["capture_worker.js", "zanfir-capture.js", "zanfir-capture.wasm", "video_panel.js",
         "export_worker.js", "mediabunny.js"]
COMPRESSED = (".html", ".js", ".wasm", ".s3m", ".bmp", ".md", ".webmanifest", ".json")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def service_worker(template, site):
    digest = hashlib.sha256()
    for name in KEPT + LATER:
        path = os.path.join(site, "index.html" if name == "./" else name)
        if not os.path.isfile(path):
            sys.exit(f"finish_site: {path} is missing; the service worker would keep a hole")
        with open(path, "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for key, value in (("@VERSION@", digest.hexdigest()[:16]), ("@FILES@", json.dumps(KEPT))):
        if key not in text:
            sys.exit(f"finish_site: {template} has no {key}")
        text = text.replace(key, value)
    write_if_changed(os.path.join(site, "sw.js"), text.encode("utf-8"))


def fresh(copy, source):
    return os.path.isfile(copy) and os.path.getmtime(copy) >= os.path.getmtime(source)


def compress(site, brotli):
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(".tmp"):
                continue
            if name.endswith((".br", ".gz")):
                # A copy whose file went away would still be served.
                if not os.path.isfile(path[:-3]):
                    os.remove(path)
                continue
            if not name.endswith(COMPRESSED):
                continue
            if not fresh(path + ".gz", path):
                with open(path, "rb") as f:
                    data = gzip.compress(f.read(), compresslevel=9, mtime=0)
                write_if_changed(path + ".gz", data)
            if not fresh(path + ".br", path):
                # Written aside and moved in whole: a server may be sending it.
                subprocess.run([brotli, "--force", "--best", "--output=" + path + ".br.tmp", path],
                               check=True)
                os.replace(path + ".br.tmp", path + ".br")


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    template, site, brotli = argv[1:]
    service_worker(template, site)
    compress(site, brotli)


if __name__ == "__main__":
    main(sys.argv)
