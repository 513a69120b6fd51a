// The host's calls into the page (declared in page.h); the page's script
// (page.js) gives the Module a `page` object that does the work.
mergeInto(LibraryManager.library, {
  zf_js_present: function (rgba, width, height, rects, count, ms, packed) {
    Module['page'].present(HEAPU8, rgba, width, height,
                           HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count), ms, packed);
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
  zf_js_next_control: function (out) {
    var c = Module['page'].nextControl();
    if (!c) return 0;
    HEAPF64[out >> 3] = c.kind;
    HEAPF64[(out >> 3) + 1] = c.value || 0;
    return 1;
  },
  zf_js_heard_ms: function (runMs) {
    Module['page'].clock.reached(runMs);
    return Module['page'].clock.heardMs();
  },
  zf_js_lead_ms: function () {
    return Module['page'].clock.leadMs();
  },
  zf_js_paused: function () {
    return Module['page'].clock.paused ? 1 : 0;
  },
  zf_js_sound: function (samples, frames, first, rate) {
    Module['page'].sound.play(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames), frames,
                              first, rate);
  },
  zf_js_seeking: function () {
    Module['page'].seeking();
  },
  zf_js_seeked: function (ms) {
    Module['page'].seeked(ms);
  },
  zf_js_want_checkpoint: function (ms) {
    return Module['page'].wantCheckpoint(ms) ? 1 : 0;
  },
  // The copy waits until the program has unwound into Asyncify's data: the
  // memory, the stack pointer and that data are then the whole of it.
  zf_js_checkpoint: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Promise.resolve().then(function () {
        var took = Module['page'].checkpoints.take(ms, HEAPU8, stackSave(), Asyncify.currData);
        Module['page'].clock.stall(took);
        wakeUp(0);
      });
    });
  },
  zf_js_checkpoint_before: function (ms) {
    var c = Module['page'].checkpoints.latest(ms);
    return c ? c.ms : -1;
  },
  zf_js_look_ahead_ms: function () {
    return Module['page'].lookAheadMs();
  },
  zf_js_restore__deps: ['emscripten_resize_heap'],
  zf_js_restore: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Promise.resolve().then(function () {
        var checkpoints = Module['page'].checkpoints;
        var at = checkpoints.latest(ms);
        // One of the look-ahead's may need more memory than this run has.
        if (at.size > HEAPU8.length) _emscripten_resize_heap(at.size);
        checkpoints.restore(at, HEAPU8);
        stackRestore(at.sp);
        Asyncify.currData = at.currData;
        Module['page'].restoredFor = ms;
        // Rewinds into the checkpoint's own sleep, which returns 1.
        wakeUp(1);
      });
    });
  },
  zf_js_seek_target: function () {
    return Module['page'].restoredFor;
  },
  zf_js_record: function (ms, line) {
    Module['page'].recording.add(ms, UTF8ToString(line));
  },
  zf_js_record_cut: function (ms) {
    Module['page'].recording.cut(ms);
  },
  zf_js_recording_size: function () {
    // Recordings are ASCII.
    return Module['page'].recording.text().length;
  },
  zf_js_recording_copy: function (out, size) {
    var text = Module['page'].recording.text();
    for (var i = 0; i < size; ++i) HEAPU8[out + i] = text.charCodeAt(i) & 0x7f;
  },
  zf_js_forget_after: function (ms) {
    Module['page'].forgetAfter(ms);
  },
  zf_js_scene: function (index, ms) {
    Module['page'].scene(index, ms);
  },
  zf_js_opening: function (ms) {
    Module['page'].opening(ms);
  },
  zf_js_ended: function (code) {
    Module['page'].ended(code);
  },
  zf_js_notice: function (message) {
    Module['page'].notice(UTF8ToString(message));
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
