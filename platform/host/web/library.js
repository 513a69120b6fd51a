// The host's calls into the page (declared in page.h); the page's script
// (page.js) gives the Module a `page` object that does the work.
mergeInto(LibraryManager.library, {
  zf_js_present: function (rgba, width, height, rects, count) {
    // The memory's buffer changes when it grows: the page asks for it anew.
    Module['page'].present(function () { return HEAPU8; }, rgba, width, height,
                           HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count));
  },
  zf_js_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['page'].wait(ms, function () { wakeUp(); });
    });
  },
  zf_js_next_input: function (event, key, keySize) {
    var e = Module['page'].nextInput();
    if (!e) return 0;
    var i = event >> 2;
    HEAP32[i] = e.kind;
    HEAP32[i + 1] = e.x | 0;
    HEAP32[i + 2] = e.y | 0;
    HEAP32[i + 3] = e.down ? 1 : 0;
    stringToUTF8(e.key || '', key, keySize);
    return 1;
  },
  zf_js_audio_open: function (rate) {
    return Module['page'].sound.open(rate) ? 1 : 0;
  },
  zf_js_audio_ahead: function () {
    return Module['page'].sound.ahead();
  },
  zf_js_page_hidden: function () {
    return Module['page'].sound.hidden() ? 1 : 0;
  },
  zf_js_audio_play: function (samples, frames, rate) {
    return Module['page'].sound.play(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames),
                                     frames, rate);
  },
  zf_js_audio_time: function (out) {
    var t = Module['page'].sound.time();
    HEAPF64[out >> 3] = t.outputSec;
    HEAPF64[(out >> 3) + 1] = t.wallMs;
  },
  zf_js_ended: function (code, rows, latestMs) {
    Module['page'].ended(code, rows, latestMs);
  },
  zf_js_capture_done: function (tracePath, screenPath, code, virtualMs, wallMs) {
    Module['page'].captureDone(UTF8ToString(tracePath), UTF8ToString(screenPath), code,
                               virtualMs, wallMs);
  },
  zf_js_capture_progress: function (virtualMs, endMs) {
    Module['page'].captureProgress(virtualMs, endMs);
  },
  zf_js_fail: function (message) {
    Module['page'].fail(UTF8ToString(message));
  },
});
