#!/usr/bin/python3
"""Opens the page in headless chromium, as a viewer would, and writes what it
showed into a folder for the tests to judge.

  browse.py SITE QUERY OUT capture
      waits until the capture is done; writes trace.jsonl (the text of
      <pre id="trace">), screen.png (the <img id="screen">), status.txt
  browse.py SITE QUERY OUT live X,Y SECONDS
      waits for the first frame, clicks screen point X,Y, waits SECONDS;
      writes audio.txt (the audio context's state after the click),
      screen.png (the canvas), first-frame.txt (ms from navigation)

Both write console.txt: every console message and uncaught exception, one a
line, errors first marked "error:". Exits non-zero on a page that fails.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket


class Page:
    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=60)
        self.next_id = 0
        self.console = []

    def _note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            kind = "error" if params["type"] in ("error", "assert") else params["type"]
            self.console.append(f"{kind}: {text}")
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description", details.get("text", ""))
            self.console.append(f"error: uncaught {text}")
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append(f"{entry['level']}: {entry.get('url', '')} {entry['text']}")

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note(message)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.1)
        raise TimeoutError(f"waited {seconds} s for {expression}")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_server(site):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(profile):
    browser = subprocess.Popen(
        ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--mute-audio", "--window-size=1280,900", "--remote-debugging-port=0",
         f"--user-data-dir={profile}", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + 60
    while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
        if time.monotonic() > deadline or browser.poll() is not None:
            browser.kill()
            raise RuntimeError("chromium did not start")
        time.sleep(0.1)
    with open(port_file) as f:
        port = int(f.readline())
    return browser, port


def open_page(port):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/json/new?about:blank", method="PUT")
    with urllib.request.urlopen(request) as r:
        target = json.load(r)
    page = Page(target["webSocketDebuggerUrl"])
    for domain in ("Page", "Runtime", "Log"):
        page.call(f"{domain}.enable")
    return page


def write(out, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(out, name), mode) as f:
        f.write(data)


def data_url_bytes(url):
    prefix = "data:image/png;base64,"
    if not url or not url.startswith(prefix):
        raise RuntimeError("no PNG data URL")
    return base64.b64decode(url[len(prefix):])


def capture(page, out):
    title = page.wait_for(
        "document.title === 'done' || document.title.startsWith('zanfir: error')"
        " ? document.title : ''", 600)
    write(out, "status.txt", page.eval("document.getElementById('status').textContent") + "\n"
          + page.eval("document.getElementById('message').textContent"))
    if title != "done":
        return False
    write(out, "trace.jsonl", page.eval("document.getElementById('trace').textContent")
          .encode("utf-8"))
    write(out, "screen.png", data_url_bytes(page.eval("document.getElementById('screen').src")))
    write(out, "figures.json", json.dumps(page.eval("window.zanfirCapture")))
    return True


def live(page, out, point, seconds):
    first = page.wait_for("window.zanfirFirstFrameMs", 120)
    write(out, "first-frame.txt", f"{first:.1f}\n")
    # The screen point in the page's coordinates, through the canvas's scaling.
    x, y = (int(v) for v in point.split(","))
    at = page.eval(
        "(() => { const c = document.getElementById('screen-canvas');"
        " const b = c.getBoundingClientRect();"
        f" return [b.left + ({x} + 0.5) * b.width / c.width,"
        f" b.top + ({y} + 0.5) * b.height / c.height]; }})()")
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=at[0], y=at[1], button="left",
                  buttons=0 if kind == "mouseReleased" else 1, clickCount=1)
    state = page.wait_for(
        "window.zanfirAudio && window.zanfirAudio.state === 'running' ? 'running' : ''", 10)
    write(out, "audio.txt", state + "\n")
    time.sleep(seconds)
    write(out, "screen.png", data_url_bytes(
        page.eval("document.getElementById('screen-canvas').toDataURL('image/png')")))
    return True


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    site, query, out, mode = argv[1:5]
    if not os.path.isfile(os.path.join(site, "zanfir.wasm")):
        sys.stderr.write(f"browse: no page in {site}; build it with scripts/web.sh --build\n")
        return 2
    os.makedirs(out, exist_ok=True)
    server = start_server(site)
    profile = tempfile.mkdtemp(prefix="zanfir-chromium-")
    browser = None
    try:
        browser, port = start_browser(profile)
        page = open_page(port)
        page.call("Page.navigate",
                  url=f"http://127.0.0.1:{server.server_address[1]}/index.html{query}")
        ok = capture(page, out) if mode == "capture" else live(page, out, argv[5], float(argv[6]))
        page.eval("0")  # collects the console messages still on the way
        write(out, "console.txt", "".join(line + "\n" for line in page.console))
        return 0 if ok else 1
    finally:
        if browser:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
