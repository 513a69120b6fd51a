#!/usr/bin/python3
"""What the page costs, measured in headless chromium as a viewer meets it.

  page_bench.py SITE [--stage-at S] [--seconds N] [--capture S] [--skip-live]
                    [--seek-only] [--video-only S [--tool ZANFIR_CAPTURE]]

Serves SITE with scripts/serve.py and prints, one figure a line:
  - bytes transferred and ms from navigation to the first picture, on the
    first visit and on a second one with the HTTP cache disabled;
  - the CPU share over N seconds (30), S seconds (100) after the start click
    (the last stage), of all chromium's processes together (user + system
    time from /proc) and of the page's main thread (Performance.getMetrics);
  - chromium's own floor on the same machine: the CPU share of its processes
    while a page with no program behind it changes a 1024x768 canvas 50
    times a second (a few pixels; and about as much as the last stage, 0.37
    MB in 40 rectangles);
  - the capture page's time for `?capture=S&screen=1024x768` (30);
  - seeking in the live page opened paused at 0 s: to 140 s and back to 5 s
    (each, and the two together), and then the memory: the JS heap, the
    module's memory and the checkpoints' bytes.
With --video-only, only "save video" of the first S seconds at 1024x768 and
scale 2 while the viewer watches: its time, its codec, and the whole
browser's proportional set size before and at most during it; with --tool,
also the capture tool's `--video` of the same seconds, for comparison.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browse  # noqa: E402


def cpu_seconds(pids):
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / tick


def metrics(page):
    return {m["name"]: m["value"] for m in page.call("Performance.getMetrics")["metrics"]}


def visit(page, server, url, label):
    page.events.clear()
    before = server.bytes_sent
    page.call("Page.navigate", url=url)
    first = page.wait_for("window.zanfirFirstFrameMs", 120)
    time.sleep(3)  # what loads after the first picture counts too (the service worker's)
    page.eval("0")
    done = [e for e in page.events if e.get("method") == "Network.loadingFinished"]
    sent = sum(e["params"]["encodedDataLength"] for e in done)
    print(f"{label}: {(server.bytes_sent - before) / 1000:.1f} kB sent by the server "
          f"(the page's own {len(done)} responses {sent / 1000:.1f} kB); "
          f"first picture {first:.0f} ms after navigation")


def seek_to(page, seconds):
    """Seeks and waits until the page shows the moment; the page's own time."""
    page.eval(f"zanfirSeek({seconds * 1000})")
    page.wait_for("!zanfirStats().seeking", 120)
    return page.eval("zanfirStats().seekTimes.slice(-1)[0]")


def seeking(page, base):
    for wait in (False, True):
        page.call("Page.navigate", url=f"{base}index.html?t=0")
        page.wait_for("window.zanfirFirstFrameMs && !zanfirStats().seeking", 120)
        opened = time.monotonic()
        if wait:
            page.wait_for("zanfirStats().lookedAheadMs >= 140000", 120)
            print(f"the look-ahead reached 140 s {time.monotonic() - opened:.1f} s after opening")
        else:
            time.sleep(1)
        seeks(page, "after the look-ahead" if wait else "1 s after opening")


def seeks(page, when):
    there = seek_to(page, 140)
    back = seek_to(page, 5)
    stats = page.eval("zanfirStats()")
    heap = browse_metric(page, "JSHeapUsedSize")
    print(f"{when}: seek from 0 s to 140 s {there:.0f} ms, back to 5 s {back:.0f} ms, together "
          f"{there + back:.0f} ms; then the JS heap {heap / 1e6:.0f} MB, the module's memory "
          f"{stats['wasmBytes'] / 1e6:.0f} MB, {stats['checkpoints']} checkpoints "
          f"{stats['checkpointBytes'] / 1e6:.0f} MB taken in {stats['checkpointMs']:.0f} ms")


# A page that only changes its canvas, as the demo's page does in the last
# stage, with nothing running behind it: what showing the pictures costs.
FLOOR_PAGE = """<!doctype html><body style="margin:0"><canvas width=1024 height=768></canvas><script>
const q = new URLSearchParams(location.hash.slice(1));
const n = +q.get('n'), side = +q.get('side');
const ctx = document.querySelector('canvas').getContext('2d', { alpha: false });
const piece = new ImageData(side, side);
const words = new Uint32Array(piece.data.buffer);
let t = 0;
setInterval(() => requestAnimationFrame(() => {
  ++t;
  words.fill(0xff000000 | ((t * 0x010203) & 0xffffff));
  for (let i = 0; i < n; ++i) {
    ctx.putImageData(piece, Math.floor((Math.sin(t / 50 + i) + 1) / 2 * (1024 - side)),
                     Math.floor((Math.cos(t / 33 + 2 * i) + 1) / 2 * (768 - side)));
  }
}), 20);
</script>"""


def floor(page, browser, seconds):
    for n, side, what in ((1, 4, "a few pixels"), (40, 48, "0.37 MB in 40 rectangles")):
        url = "data:text/html," + urllib.parse.quote(FLOOR_PAGE) + f"#n={n}&side={side}"
        page.call("Page.navigate", url=url)
        time.sleep(3)
        pids = browse.descendants(browser.pid)
        cpu0, t0 = cpu_seconds(pids), time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - t0
        print(f"chromium alone, a canvas changing 50 times a second ({what}), {wall:.1f} s: "
              f"its processes {100 * (cpu_seconds(browse.descendants(browser.pid)) - cpu0) / wall:.1f}% of a core")


def browse_metric(page, name):
    page.call("Performance.enable")
    return metrics(page)[name]


def saving_video(page, base, browser, seconds, tool):
    page.call("Page.navigate", url=f"{base}index.html")
    page.wait_for("window.zanfirFirstFrameMs", 120)
    browse.click_screen(page, 512, 384)
    time.sleep(1)
    before = browse.browser_memory_kb(browser.pid)
    page.eval(f"zanfirSaveVideo({{fromMs: 0, toMs: {round(seconds * 1000)}, scale: 2}})")
    peak, result = before, None
    deadline = time.monotonic() + 1200
    while not result and time.monotonic() < deadline:
        peak = max(peak, browse.browser_memory_kb(browser.pid))
        result = page.eval("zanfirVideo()")
        time.sleep(0.2)
    if not result or result["kind"] != "done":
        print(f"save video failed: {json.dumps(result)}")
        return
    wall = result["wallMs"] / 1000
    print(f"save video, {seconds:g} s at 1024x768, scale 2, {result['codec']} + Opus, the viewer "
          f"watching: {wall:.2f} s, {seconds / wall:.1f}x real time, {result['pictures']} pictures, "
          f"{result['bytes'] / 1e6:.1f} MB; chromium's memory (PSS) {before / 1024:.0f} MB before, "
          f"at most {peak / 1024:.0f} MB during it")
    if tool:
        tool = os.path.abspath(tool)
        out = tempfile.mkdtemp(prefix="zanfir-bench-video-")
        try:
            started = time.monotonic()
            subprocess.run([tool, "--seconds", f"{seconds:g}", "--video", os.path.join(out, "v.mp4")],
                           cwd=os.path.join(os.path.dirname(tool), "data"), check=True,
                           stderr=subprocess.DEVNULL)
            took = time.monotonic() - started
        finally:
            shutil.rmtree(out, ignore_errors=True)
        print(f"zanfir-capture --video, the same: {took:.2f} s, {seconds / took:.1f}x real time; "
              f"the page takes {wall / took:.1f} times as long")


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("site")
    ap.add_argument("--stage-at", type=float, default=100)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--capture", type=float, default=30)
    ap.add_argument("--skip-live", action="store_true")
    ap.add_argument("--seek-only", action="store_true")
    ap.add_argument("--video-only", type=float, metavar="S")
    ap.add_argument("--tool", help="the capture tool, for --video-only's comparison")
    ap.add_argument("--log", action="store_true", help="the server logs each request")
    args = ap.parse_args(argv[1:])

    server = browse.start_server(args.site)
    server.RequestHandlerClass.quiet = not args.log
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    profile = tempfile.mkdtemp(prefix="zanfir-bench-")
    browser = None
    try:
        browser, port = browse.start_browser(profile)
        page = browse.open_page(port)
        page.call("Network.enable")
        page.call("Performance.enable")
        if args.seek_only:
            seeking(page, base)
            return 0
        if args.video_only:
            saving_video(page, base, browser, args.video_only, args.tool)
            return 0
        visit(page, server, base, "first visit")
        page.call("Network.setCacheDisabled", cacheDisabled=True)
        visit(page, server, base, "second visit, HTTP cache disabled")
        page.call("Network.setCacheDisabled", cacheDisabled=False)

        if not args.skip_live:
            # The start button lies in the middle of the 1024x768 screen.
            page.call("Page.reload")
            page.wait_for("window.zanfirFirstFrameMs", 120)
            browse.click_screen(page, 512, 384)
            page.wait_for("window.zanfirAudio && window.zanfirAudio.state === 'running'", 10)
            time.sleep(args.stage_at)
            pids = browse.descendants(browser.pid)
            cpu0, m0, t0 = cpu_seconds(pids), metrics(page), time.monotonic()
            time.sleep(args.seconds)
            cpu1, m1, t1 = cpu_seconds(browse.descendants(browser.pid)), metrics(page), time.monotonic()
            wall = t1 - t0
            print(f"last stage, {wall:.1f} s: chromium's processes "
                  f"{100 * (cpu1 - cpu0) / wall:.1f}% of a core; main thread "
                  f"{100 * (m1['TaskDuration'] - m0['TaskDuration']) / wall:.1f}% "
                  f"(script {100 * (m1['ScriptDuration'] - m0['ScriptDuration']) / wall:.1f}%)")
            stats = page.eval("window.zanfirStats ? JSON.stringify(window.zanfirStats()) : ''")
            if stats:
                print(f"page's own figures: {stats}")
            floor(page, browser, args.seconds)

        page.call("Page.navigate", url=f"{base}index.html?capture={args.capture}&screen=1024x768")
        started = time.monotonic()
        page.wait_for("document.title === 'done'", 600)
        total = time.monotonic() - started
        run = page.eval("window.zanfirCapture")
        print(f"capture page, {args.capture:g} s at 1024x768: the run {run['wallMs']:.0f} ms, "
              f"navigation to done {total * 1000:.0f} ms")
        seeking(page, base)
        return 0
    finally:
        if browser:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
