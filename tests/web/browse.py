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

  browse.py SITE QUERY OUT timing X,Y SECONDS
      as live, and meanwhile records every display frame; writes, one time
      a line in ms on the page's clock: clicks.txt (button presses the
      program took), came.txt (pictures the program handed over), put.txt
      (pictures put on the canvas), frames.txt (display frames)
  browse.py SITE QUERY OUT offline X,Y
      visits once and waits until the service worker keeps the page; then,
      with the HTTP cache disabled, the network emulated offline and the
      server stopped, opens the page again and clicks X,Y; writes
      offline.txt: lines "ours 0|1", "first-frame MS", "audio STATE",
      "pictures-after-click N"
  browse.py SITE QUERY OUT drag X1,Y1 X2,Y2
      drags from screen point X1,Y1 to X2,Y2 before the demo starts, once
      with the mouse and once (in a fresh page) with one finger; writes
      before.png, mouse.png and touch.png (the canvas before and after)
  browse.py SITE QUERY OUT hidden X,Y SECONDS
      clicks X,Y, then puts another tab in front for SECONDS and ours back;
      writes hidden.txt: lines "hidden-state STATE", "underruns N", "pieces
      N" (sound pieces scheduled while hidden), "puts-while-hidden N",
      "pending-when-shown N" (pieces waiting), "frames-to-first-put N"
      (display frames from being shown to the first put),
      "same-as-a-seek-there yes|no" (the canvas then, paused, against a
      seek to its last picture's instant; shown.png and seek.png if not)
  browse.py SITE QUERY OUT phone WxH X,Y
      a phone's viewport of WxH CSS pixels at 3 device pixels each, with
      touch; writes layout.txt (lines "viewport W H", "canvas L T R B",
      "hint L T R B", "hint-whole 0|1", "hint-text TEXT") and page.png (what
      the phone shows); then taps X,Y (in screen pixels) and writes audio.txt

  browse.py SITE QUERY OUT at
      waits until the page stands paused at the link's moment (or, for a
      link it refused, until it plays); writes screen.png (the canvas),
      state.txt (lines "paused 0|1", "heard MS", "title TITLE") and
      message.txt (the page's message line)
  browse.py SITE QUERY OUT seek X,Y MOMENTS FRAMES
      clicks X,Y, plays two seconds and pauses; then for each of the comma
      separated MOMENTS (seconds, or "next" for the next scene) seeks there,
      writes shot-I.png and at-I.txt (the moment it stands at, in ms), plays
      on until FRAMES frames of sound from that moment were handed to the
      output, writes them to sound-I.raw (16-bit stereo) and pauses;
      at the end writes recording.txt (the page's recording) and
      seek-ms.txt (how long each seek took)
  browse.py SITE QUERY OUT export X,Y FROM,TO SCALE [CODEC]
      clicks X,Y ("-" for no click) and, while the demo plays on, saves the
      video of the page's recording from FROM to TO seconds at SCALE (with
      CODEC, avc or vp9, if given) with the test mode's hashes; writes video.json (how the export ended, the
      file's name), pictures.txt (lines "MS HASH" of the pictures handed to
      the encoder), sound.txt ("FRAMES HASH" of the sound before encoding),
      the downloaded file under its own name, and watch.txt
      (lines "pictures-meanwhile N": pictures the viewer got while it ran,
      "memory-before-kb N" and "peak-memory-kb N": the whole browser's
      proportional set size just before and at most while it ran, "file
      NAME": the file's name)
  browse.py SITE QUERY OUT video-controls with|without
      opens the page in a browser with WebCodecs or (for "without") with
      its encoders taken away; writes controls.txt: lines "button 0|1"
      (the "video" button shown), "note TEXT" (the line shown instead);
      with WebCodecs it then seeks to 60 s, presses "video", "here" (the
      end), "save", and "cancel" a second later, and adds "result KIND" (how the export ended),
      "message TEXT" (the page's message line) and "files-left N" (files of
      the export left in the origin's private file system)

All write console.txt: every console message and uncaught exception, one a
line, errors first marked "error:". Exits non-zero on a page that fails.
"""
import base64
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import serve  # noqa: E402


class Page:
    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=60)
        self.next_id = 0
        self.console = []
        # Every event the browser sent, for those who want more than the console.
        self.events = []

    def _note(self, message):
        self.events.append(message)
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


def start_server(site):
    """The project's own server (scripts/serve.py) on a free port."""
    server = serve.make_server(site)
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


def page_point(page, x, y):
    """Screen point X,Y in the page's coordinates, through the canvas's scaling."""
    return page.eval(
        "(() => { const c = document.getElementById('screen-canvas');"
        " const b = c.getBoundingClientRect();"
        f" return [b.left + ({x} + 0.5) * b.width / c.width,"
        f" b.top + ({y} + 0.5) * b.height / c.height]; }})()")


def click_screen(page, x, y):
    at = page_point(page, x, y)
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=at[0], y=at[1], button="left",
                  buttons=0 if kind == "mouseReleased" else 1, clickCount=1)


def live(page, out, point, seconds):
    first = page.wait_for("window.zanfirFirstFrameMs", 120)
    write(out, "first-frame.txt", f"{first:.1f}\n")
    x, y = (int(v) for v in point.split(","))
    click_screen(page, x, y)
    state = page.wait_for(
        "window.zanfirAudio && window.zanfirAudio.state === 'running' ? 'running' : ''", 10)
    write(out, "audio.txt", state + "\n")
    time.sleep(seconds)
    write(out, "screen.png", canvas_png(page))
    return True


# The canvas as a PNG data URL, in the page's own script.
CANVAS_PNG = "document.getElementById('screen-canvas').toDataURL('image/png')"


def canvas_png(page):
    return data_url_bytes(page.eval(CANVAS_PNG))


def timing(page, out, point, seconds):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    # Every display frame, by a callback of its own beside the page's.
    page.eval("window.zfFrames = []; (function frame() { zfFrames.push(performance.now());"
              " requestAnimationFrame(frame); })(); 0")
    x, y = (int(v) for v in point.split(","))
    click_screen(page, x, y)
    page.wait_for("window.zanfirAudio && window.zanfirAudio.state === 'running'", 10)
    time.sleep(seconds)
    times = page.eval("Object.assign({ frames: zfFrames }, window.zanfirTimes())")
    for name in ("clicks", "came", "put", "frames"):
        write(out, name + ".txt", "".join(f"{t:.3f}\n" for t in times[name]))
    return True


OURS = ("document.title.startsWith('zanfir') && !!document.getElementById('hint')"
        " && !!document.getElementById('screen-canvas')")


def offline(page, out, point, server):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    # Kept once the worker controls the page and its cache holds every file.
    page.wait_for("navigator.serviceWorker.controller && navigator.serviceWorker.ready"
                  ".then(() => caches.keys()).then((k) => k.length > 0)", 60)
    page.call("Network.enable")
    page.call("Network.setCacheDisabled", cacheDisabled=True)
    page.call("Network.emulateNetworkConditions", offline=True, latency=0,
              downloadThroughput=-1, uploadThroughput=-1)
    server.shutdown()
    server.server_close()
    page.call("Page.reload", ignoreCache=True)
    time.sleep(1)
    # The browser's own offline page draws on a canvas too: judge ours first.
    deadline = time.monotonic() + 30
    ours = False
    while time.monotonic() < deadline and not ours:
        try:
            ours = bool(page.eval(OURS))
        except RuntimeError:
            pass
        time.sleep(0.2)
    lines = [f"ours {int(ours)}"]
    if ours:
        lines.append(f"first-frame {page.wait_for('window.zanfirFirstFrameMs', 60):.1f}")
        x, y = (int(v) for v in point.split(","))
        before = page.eval("window.zanfirStats().pictures")
        click_screen(page, x, y)
        lines.append("audio " + page.wait_for(
            "window.zanfirAudio && window.zanfirAudio.state === 'running' ? 'running' : ''", 10))
        time.sleep(3)
        lines.append(f"pictures-after-click {page.eval('window.zanfirStats().pictures') - before}")
    write(out, "offline.txt", "".join(line + "\n" for line in lines))
    return ours


def drag_path(a, b, steps=12):
    return [(a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps)
            for i in range(steps + 1)]


def settle(page):
    """Waits until the page has put everything the program handed over."""
    time.sleep(0.3)
    page.wait_for("window.zanfirStats().pending === 0", 10)


def drag(port, url, out, start, end):
    a = [int(v) for v in start.split(",")]
    b = [int(v) for v in end.split(",")]
    for how in ("mouse", "touch"):
        page = open_page(port)
        if how == "touch":
            page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        page.call("Page.navigate", url=url)
        page.wait_for("window.zanfirFirstFrameMs", 120)
        time.sleep(0.5)
        settle(page)
        if how == "mouse":
            write(out, "before.png", canvas_png(page))
        path = [page_point(page, x, y) for x, y in drag_path(a, b)]
        if how == "mouse":
            page.call("Input.dispatchMouseEvent", type="mouseMoved", x=path[0][0], y=path[0][1])
            page.call("Input.dispatchMouseEvent", type="mousePressed", x=path[0][0], y=path[0][1],
                      button="left", buttons=1, clickCount=1)
            for x, y in path[1:]:
                page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, button="left",
                          buttons=1)
                time.sleep(0.03)
            page.call("Input.dispatchMouseEvent", type="mouseReleased", x=path[-1][0],
                      y=path[-1][1], button="left", buttons=0, clickCount=1)
        else:
            page.call("Input.dispatchTouchEvent", type="touchStart",
                      touchPoints=[{"x": path[0][0], "y": path[0][1]}])
            for x, y in path[1:]:
                page.call("Input.dispatchTouchEvent", type="touchMove",
                          touchPoints=[{"x": x, "y": y}])
                time.sleep(0.03)
            page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        time.sleep(0.5)
        settle(page)
        write(out, how + ".png", canvas_png(page))
        page.eval("0")
        write(out, "console.txt", "".join(line + "\n" for line in page.console))
    return True


def hidden(page, out, point, seconds, port):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    x, y = (int(v) for v in point.split(","))
    click_screen(page, x, y)
    page.wait_for("window.zanfirAudio && window.zanfirAudio.state === 'running'", 10)
    time.sleep(3)
    # When it was shown again, each display frame after, and each put after.
    page.eval("window.zfShown = null; window.zfFrames = []; window.zfPuts = [];"
              " document.addEventListener('visibilitychange', () => {"
              "   if (document.hidden) return;"
              "   zfShown = performance.now();"
              "   (function frame() { zfFrames.push(performance.now());"
              "     if (zfFrames.length < 30) requestAnimationFrame(frame); })(); }); 0")
    before = page.eval("window.zanfirStats()")
    hid = page.eval("performance.now()")
    front = page.call("Target.createTarget", url="about:blank", newWindow=False,
                      background=False)["targetId"]
    page.call("Target.activateTarget", targetId=front)
    time.sleep(1)
    state = page.eval("document.visibilityState")
    time.sleep(seconds - 1)
    during = page.eval("window.zanfirStats()")
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as r:
        ours = [t for t in json.load(r) if t["type"] == "page" and t["id"] != front]
    page.call("Target.activateTarget", targetId=ours[0]["id"])
    page.call("Target.closeTarget", targetId=front)
    page.wait_for("!document.hidden", 10)
    page.wait_for("window.zfFrames.length >= 10", 10)
    after = page.eval("window.zanfirStats()")
    first = page.eval("(() => { const t = window.zanfirTimes().put.find((p) => p >= zfShown);"
                      " return t === undefined ? -1"
                      " : zfFrames.filter((f) => f < t).length; })()")
    # The picture put back is the moment's own: paused, the same as a seek
    # to the last picture's instant draws anew.
    settle(page)
    page.eval("zanfirPause()")
    settle(page)
    shown = json.loads(page.eval(f"JSON.stringify({{ ms: zanfirStats().shownMs, png: {CANVAS_PNG} }})"))
    page.eval(f"zanfirSeek({shown['ms']})")
    page.wait_for("!zanfirStats().seeking", 60)
    settle(page)
    again = canvas_png(page)
    same = "yes" if again == data_url_bytes(shown["png"]) else "no"
    if same == "no":
        write(out, "shown.png", data_url_bytes(shown["png"]))
        write(out, "seek.png", again)
    write(out, "hidden.txt",
          f"hidden-state {state}\nunderruns {after['underruns']}\n"
          f"same-as-a-seek-there {same}\n"
          f"pieces {during['pieces'] - before['pieces']}\n"
          f"puts-while-hidden {during['puts'] - before['puts']}\n"
          f"pending-when-shown {during['pending']}\nframes-to-first-put {first}\n"
          + "".join(f"gap-at {t - hid:.0f}\n" for t in page.eval("window.zanfirTimes().gaps")))
    return True


def tap_screen(page, x, y):
    at = page_point(page, x, y)
    page.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": at[0], "y": at[1]}])
    page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def phone(page, out, size, url, point):
    w, h = (int(v) for v in size.split("x"))
    page.call("Emulation.setDeviceMetricsOverride", width=w, height=h, deviceScaleFactor=3,
              mobile=True)
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    page.call("Page.navigate", url=url)
    page.wait_for("window.zanfirFirstFrameMs", 120)
    time.sleep(0.5)
    layout = page.eval(
        "(() => { const box = (e) => { const b = e.getBoundingClientRect();"
        " return {left: b.left, top: b.top, right: b.right, bottom: b.bottom}; };"
        " const hint = document.getElementById('hint');"
        " return {viewport: {width: document.documentElement.clientWidth,"
        " height: document.documentElement.clientHeight, innerWidth: innerWidth,"
        " innerHeight: innerHeight, scrollWidth: document.documentElement.scrollWidth},"
        " canvas: box(document.getElementById('screen-canvas')), hint: box(hint),"
        " hintText: hint.textContent,"
        " hintFits: hint.scrollWidth <= hint.clientWidth}; })()")
    box = lambda b: f"{b['left']:.2f} {b['top']:.2f} {b['right']:.2f} {b['bottom']:.2f}"
    v = layout["viewport"]
    write(out, "layout.txt",
          f"viewport {v['width']} {v['height']}\nscroll-width {v['scrollWidth']}\n"
          f"canvas {box(layout['canvas'])}\nhint {box(layout['hint'])}\n"
          f"hint-whole {int(layout['hintFits'])}\nhint-text {layout['hintText']}\n")
    shot = page.call("Page.captureScreenshot", format="png")
    write(out, "page.png", base64.b64decode(shot["data"]))
    x, y = (int(v) for v in point.split(","))
    tap_screen(page, x, y)
    state = page.wait_for(
        "window.zanfirAudio && window.zanfirAudio.state === 'running' ? 'running' : ''", 10)
    write(out, "audio.txt", state + "\n")
    time.sleep(2)
    shot = page.call("Page.captureScreenshot", format="png")
    write(out, "playing.png", base64.b64decode(shot["data"]))
    return True


def stands_still(page):
    return page.wait_for("(() => { const s = window.zanfirStats && window.zanfirStats();"
                         " return s && !s.seeking && s.pending === 0 ? s : null; })()", 120)


def at(page, out):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    state = stands_still(page)
    time.sleep(0.3)
    state = stands_still(page)
    write(out, "screen.png", canvas_png(page))
    write(out, "state.txt", f"paused {int(state['paused'])}\nheard {state['heardMs']:.0f}\n"
          f"title {page.eval('document.title')}\n")
    write(out, "message.txt", page.eval("document.getElementById('message').textContent"))
    return True


def seek(page, out, point, moments, frames):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    x, y = (int(v) for v in point.split(","))
    click_screen(page, x, y)
    time.sleep(2)
    page.eval("zanfirPause()")
    for i, moment in enumerate(moments.split(",")):
        page.eval(f"zanfirTapSound({frames})")
        if moment == "next":
            page.eval("zanfirNextScene()")
        else:
            page.eval(f"zanfirSeek({float(moment) * 1000})")
        state = stands_still(page)
        write(out, f"shot-{i}.png", canvas_png(page))
        ms = round(state["heardMs"])
        write(out, f"at-{i}.txt", f"{ms}\n")
        page.eval("zanfirPlay()")
        tapped = page.wait_for("window.zanfirTapped()", 60)
        page.eval("zanfirPause()")
        write(out, f"sound-{i}.raw", base64.b64decode(tapped))
    write(out, "recording.txt", page.eval("zanfirRecording()"))
    write(out, "seek-ms.txt", "".join(f"{t:.1f}\n" for t in page.eval("zanfirStats().seekTimes")))
    return True


def descendants(root):
    """PIDs of `root` and everything it started."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def browser_memory_kb(root_pid):
    """The proportional set size of chromium and every process under it: each
    shared page counted once, whichever processes map it."""
    total = 0
    for pid in descendants(root_pid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def export(page, out, point, stretch, scale, codec, browser_pid):
    page.wait_for("window.zanfirFirstFrameMs", 120)
    page.call("Page.setDownloadBehavior", behavior="allow", downloadPath=os.path.abspath(out))
    if point != "-":
        x, y = (int(v) for v in point.split(","))
        click_screen(page, x, y)
    start, end = (round(float(v) * 1000) for v in stretch.split(","))
    before = page.eval("zanfirStats().pictures")
    time.sleep(1)
    memory_before = browser_memory_kb(browser_pid)
    options = {"fromMs": start, "toMs": end, "scale": int(scale), "hashes": True}
    if codec:
        options["codec"] = codec
    page.eval(f"zanfirSaveVideo({json.dumps(options)})")
    peak = 0
    deadline = time.monotonic() + 600
    result = None
    while time.monotonic() < deadline and not result:
        peak = max(peak, browser_memory_kb(browser_pid))
        result = page.eval("zanfirVideo()")
        time.sleep(0.2)
    if not result:
        raise TimeoutError("the video was not done in 600 s")
    write(out, "watch.txt", f"pictures-meanwhile {page.eval('zanfirStats().pictures') - before}\n"
          f"memory-before-kb {memory_before}\npeak-memory-kb {peak}\n"
          f"file {result.get('name', '')}\n")
    hashes = result.pop("hashes", None) or {"pictures": [], "soundFrames": 0, "sound": 0}
    write(out, "video.json", json.dumps(result))
    if result.get("kind") != "done":
        return False
    write(out, "pictures.txt", "".join(f"{ms} {h}\n" for ms, h in hashes["pictures"]))
    write(out, "sound.txt", f"{hashes['soundFrames']} {hashes['sound']}\n")
    path = os.path.join(out, result["name"])
    deadline = time.monotonic() + 60
    while not os.path.isfile(path) or os.path.getsize(path) != result["bytes"]:
        if time.monotonic() > deadline:
            raise TimeoutError(f"the download of {result['name']} did not arrive")
        time.sleep(0.1)
    return True


def click_element(page, selector):
    at = page.eval(f"(() => {{ const r = document.querySelector('{selector}')"
                   ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=at[0], y=at[1], button="left",
                  buttons=0 if kind == "mouseReleased" else 1, clickCount=1)


def private_files_left(page, prefix, seconds):
    """How many of the origin's private files have names starting with
    `prefix`, once there are none or after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        left = page.eval("(async () => { let n = 0; const root = await navigator.storage.getDirectory();"
                         f" for await (const name of root.keys()) if (name.startsWith({json.dumps(prefix)})) ++n;"
                         " return n; })()")
        if left == 0 or time.monotonic() > deadline:
            return left
        time.sleep(0.2)


def video_controls(page, out, url, codecs):
    if codecs == "without":
        page.call("Page.addScriptToEvaluateOnNewDocument",
                  source="delete window.VideoEncoder; delete window.AudioEncoder;")
    page.call("Page.navigate", url=url)
    page.wait_for("window.zanfirFirstFrameMs", 120)
    shown = page.eval("document.getElementById('video').offsetParent !== null")
    note = page.eval("(() => { const n = document.getElementById('video-none');"
                     " return n.offsetParent !== null ? n.textContent : ''; })()")
    lines = [f"button {int(shown)}", f"note {note}"]
    if shown:
        # A video saved on an earlier visit, downloaded then, goes on this one.
        page.eval("(async () => { const root = await navigator.storage.getDirectory();"
                  " const h = await (await root.getFileHandle('zanfir-earlier.mp4', { create: true }))"
                  ".createWritable(); await h.write('an earlier video'); await h.close(); return 1; })()")
        page.call("Page.navigate", url=url)
        page.wait_for("window.zanfirFirstFrameMs", 120)
        lines.append(f"earlier-left {private_files_left(page, 'zanfir-earlier.mp4', 15)}")
        page.eval("zanfirSeek(60000)")
        stands_still(page)
        click_element(page, "#video")
        page.wait_for("!!document.getElementById('video-go')", 30)
        click_element(page, "#video-to-here")
        click_element(page, "#video-go")
        time.sleep(1)
        click_element(page, "#video-go")
        result = page.wait_for("zanfirVideo()", 30)
        # The stopped worker's file goes once the browser lets it go.
        left = private_files_left(page, "zanfir-", 10)
        message = page.eval("document.getElementById('message').textContent")
        lines += [f"result {result['kind']}", f"message {message}", f"files-left {left}"]
    write(out, "controls.txt", "".join(line + "\n" for line in lines))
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
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html{query}"
        if mode == "drag":
            return 0 if drag(port, url, out, argv[5], argv[6]) else 1
        page = open_page(port)
        if mode == "phone":
            ok = phone(page, out, argv[5], url, argv[6])
        elif mode == "video-controls":
            ok = video_controls(page, out, url, argv[5])
        else:
            page.call("Page.navigate", url=url)
            if mode == "capture":
                ok = capture(page, out)
            elif mode == "live":
                ok = live(page, out, argv[5], float(argv[6]))
            elif mode == "timing":
                ok = timing(page, out, argv[5], float(argv[6]))
            elif mode == "hidden":
                ok = hidden(page, out, argv[5], float(argv[6]), port)
            elif mode == "at":
                ok = at(page, out)
            elif mode == "seek":
                ok = seek(page, out, argv[5], argv[6], int(argv[7]))
            elif mode == "offline":
                ok = offline(page, out, argv[5], server)
            elif mode == "export":
                ok = export(page, out, argv[5], argv[6], argv[7], argv[8] if len(argv) > 8 else "",
                            browser.pid)
            else:
                sys.stderr.write(f"browse: unknown mode '{mode}'\n")
                return 2
        page.eval("0")  # collects the console messages still on the way
        write(out, "console.txt", "".join(line + "\n" for line in page.console))
        return 0 if ok else 1
    finally:
        if browser:
            browser.kill()
            browser.wait()
        server.shutdown()  # again after an offline visit stopped it: harmless
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
