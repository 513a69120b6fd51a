// The page around the WebAssembly build: the canvas, input, sound, the
// viewer's controls, checkpoints for seeking, links, the capture's results
// and the messages. The host calls in through library.js.
'use strict';

(function () {
  const message = document.getElementById('message');
  const canvas = document.getElementById('screen-canvas');
  const hint = document.getElementById('hint');
  const bar = document.getElementById('bar');
  const params = new URLSearchParams(location.search);
  const capturing = params.has('capture');
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  // One frame instant of the run.
  const kTickMs = 20;
  const kSkipMs = 5000;

  function say(text) {
    message.textContent = text;
  }
  function fail(text) {
    say(text);
    console.warn(text);
    document.title = 'zanfir: error';
  }
  let noticeTimer = 0;
  function notice(text, forMs) {
    say(text);
    console.log(text);
    clearTimeout(noticeTimer);
    if (forMs) noticeTimer = setTimeout(() => say(''), forMs);
  }

  // The clock of what the viewer hears: the sound's own while it plays, the
  // wall clock otherwise (no sound yet, or none at all). It never goes back
  // but for a seek, and it waits for the sound when the sound ran out (the
  // run fell behind): nothing in virtual time is skipped.
  class Clock {
    constructor() {
      this.paused = false;
      this.virtBase = 0;
      this.wallBase = performance.now();
      this.last = 0;
      this.runMs = 0;
      this.sound = null;
    }
    heardMs() {
      if (this.paused) return this.last;
      const fromSound = this.sound.heardMs();
      let t = fromSound;
      if (t === null) {
        const wall = performance.now();
        t = this.virtBase + (wall - this.wallBase);
        // Without sound the clock waits where the run stands: it shows
        // everything, later.
        if (t > this.runMs) {
          t = this.runMs;
          this.wallBase = wall - (t - this.virtBase);
        }
      }
      if (t > this.last) this.last = t;
      return this.last;
    }
    // The run has handed over its pictures and sound up to `ms`.
    reached(ms) {
      this.runMs = ms;
    }
    // How far the run goes ahead of what is heard: what the output still
    // holds before it is heard, and enough beyond that for the sound to
    // ride out a busy moment. Hidden, the page is woken about once a second.
    leadMs() {
      return (document.hidden ? 3000 : 250) + this.sound.latencyMs();
    }
    pause() {
      if (this.paused) return;
      this.heardMs();
      this.paused = true;
      this.sound.pause();
    }
    resume() {
      if (!this.paused) return;
      this.paused = false;
      this.virtBase = this.last;
      this.wallBase = performance.now();
      this.sound.resume();
      if (this.resumed) this.resumed();
    }
    // The page stood still for `ms` of its own work: without sound playing,
    // the clock did not go on meanwhile.
    stall(ms) {
      if (!this.paused && this.sound.heardMs() === null) this.wallBase += ms;
    }
    seek(ms) {
      this.last = ms;
      this.virtBase = ms;
      this.wallBase = performance.now();
    }
  }

  // The emulated screen: crisp whole-number scaling in device pixels when
  // that fills most of the room, a proportional fit otherwise. Pictures come
  // with their virtual instant, ahead of what is heard; each is taken once
  // the clock reaches it and its pieces put at the next display frame, never
  // while the page is hidden.
  class Screen {
    constructor(clock) {
      this.clock = clock;
      this.ctx = canvas.getContext('2d', { alpha: false });
      this.width = 0;
      this.height = 0;
      this.shown = null;
      this.image = null;
      this.queue = [];
      // Pieces to put at the next display frame, in order; `whole` when the
      // shown copy is to be put first, `synced` while it equals the canvas.
      this.pending = [];
      this.pendingBytes = 0;
      this.whole = false;
      this.synced = true;
      this.frameAsked = false;
      this.firstFrameMs = null;
      // When pictures were due and when they were put, for whoever checks
      // the page's timing (a bounded record).
      this.came = [];
      this.put = [];
      this.puts = 0;
      this.pictures = 0;
      // The instant of the last picture taken.
      this.shownMs = -1;
      this.timer = 0;
      window.addEventListener('resize', () => this.fit());
      document.addEventListener('visibilitychange', () => {
        this.advance();
        this.ask();
      });
    }
    fit() {
      if (!this.width) return;
      const w = this.width;
      const h = this.height;
      const dpr = window.devicePixelRatio || 1;
      // The layout viewport, not innerWidth: a phone's may have grown to fit
      // a canvas wider than its screen.
      const room = document.documentElement;
      const full = !!document.fullscreenElement;
      const below = hint.offsetHeight + (full ? 0 : bar.offsetHeight);
      const across = Math.max(1, room.clientWidth);
      const down = Math.max(1, room.clientHeight - below);
      const fits = Math.min((across * dpr) / w, (down * dpr) / h);
      // Whole device pixels keep the screen crisp, unless they would leave
      // much of the room unused (a phone on its side).
      const scale = Math.floor(fits) >= 0.85 * fits ? Math.floor(fits) : fits;
      canvas.style.width = Math.floor(w * scale) / dpr + 'px';
      canvas.style.height = Math.floor(h * scale) / dpr + 'px';
      bar.style.width = full ? '' : canvas.style.width;
    }
    // The screen at `ms` changed in `rects`; `heap` holds their rows one
    // after another at `packed`. They are copied at once, in one piece: the
    // module goes on drawing.
    present(heap, at, width, height, rects, ms, packed) {
      if (width !== this.width || height !== this.height) {
        canvas.width = width;
        canvas.height = height;
        this.width = width;
        this.height = height;
        this.shown = new Uint8ClampedArray(width * height * 4);
        this.image = new ImageData(this.shown, width, height);
        this.pending = [];
        this.pendingBytes = 0;
        this.whole = false;
        this.synced = true;
        this.fit();
      }
      let bytes = 0;
      for (let i = 0; i < rects.length; i += 4) {
        bytes += (rects[i + 2] - rects[i]) * (rects[i + 3] - rects[i + 1]) * 4;
      }
      const rows = heap.slice(packed, packed + bytes).buffer;
      const pieces = [];
      let from = 0;
      for (let i = 0; i < rects.length; i += 4) {
        const w = rects[i + 2] - rects[i];
        const h = rects[i + 3] - rects[i + 1];
        const data = new Uint8ClampedArray(rows, from, w * h * 4);
        from += w * h * 4;
        pieces.push({ x: rects[i], y: rects[i + 1], w: w, h: h, image: new ImageData(data, w, h) });
      }
      this.queue.push({ ms: ms, pieces: pieces });
      this.advance();
    }
    // Takes what is due by the clock, and sets a timer for the next: each
    // picture is taken as its instant is heard, and put at the display frame
    // after that.
    advance() {
      clearTimeout(this.timer);
      this.timer = 0;
      if (!this.queue.length) return;
      const heard = this.clock.heardMs();
      const wall = performance.now();
      let n = 0;
      while (n < this.queue.length && this.queue[n].ms <= heard) {
        const q = this.queue[n++];
        this.shownMs = q.ms;
        for (const p of q.pieces) {
          this.pending.push(p);
          this.pendingBytes += p.w * p.h * 4;
        }
        ++this.pictures;
        if (this.came.length < 100000) this.came.push(wall);
      }
      this.queue.splice(0, n);
      if (this.queue.length && !this.clock.paused && !document.hidden) {
        const wait = Math.min(100, Math.max(1, this.queue[0].ms - heard));
        this.timer = setTimeout(() => this.advance(), wait);
      }
      if (!n) return;
      // Pieces waiting long (a hidden page) would pile up: beyond a screen's
      // worth they go into the shown copy, and that is put whole.
      if (this.pending.length > 256 || this.pendingBytes > this.shown.length) this.fold();
      this.ask();
    }
    fold() {
      // The shown copy is behind the canvas once pieces went straight to it.
      if (!this.synced) this.shown.set(this.ctx.getImageData(0, 0, this.width, this.height).data);
      for (const p of this.pending) {
        const data = p.image.data;
        for (let row = 0; row < p.h; ++row) {
          this.shown.set(data.subarray(row * p.w * 4, (row + 1) * p.w * 4),
                         ((p.y + row) * this.width + p.x) * 4);
        }
      }
      this.pending = [];
      this.pendingBytes = 0;
      this.whole = true;
      this.synced = true;
    }
    // What waits to be put: pieces, and the shown copy whole.
    waiting() {
      return this.pending.length + (this.whole ? 1 : 0);
    }
    // The pictures queued are of a run that is being replaced.
    drop() {
      this.queue = [];
    }
    ask() {
      if (this.frameAsked || document.hidden || !this.waiting()) return;
      this.frameAsked = true;
      requestAnimationFrame(() => this.draw());
    }
    draw() {
      this.frameAsked = false;
      // Hidden meanwhile: the page asks again when it is shown.
      if (document.hidden || !this.waiting()) return;
      if (this.whole) this.ctx.putImageData(this.image, 0, 0);
      for (const p of this.pending) this.ctx.putImageData(p.image, p.x, p.y);
      this.synced = !this.pending.length;
      this.whole = false;
      this.pending = [];
      this.pendingBytes = 0;
      const now = performance.now();
      ++this.puts;
      if (this.put.length < 100000) this.put.push(now);
      if (this.firstFrameMs === null) {
        this.firstFrameMs = now;
        window.zanfirFirstFrameMs = now;
      }
    }
    point(e) {
      const box = canvas.getBoundingClientRect();
      const w = canvas.width;
      const h = canvas.height;
      const x = Math.floor(((e.clientX - box.left) * w) / box.width);
      const y = Math.floor(((e.clientY - box.top) * h) / box.height);
      return { x: Math.min(w - 1, Math.max(0, x)), y: Math.min(h - 1, Math.max(0, y)) };
    }
  }

  // The sound: the run's sound track scheduled back to back by frame index on
  // an AudioContext made at the first gesture on the page, so a pause holds
  // the next frame and the clock can be read from what plays. Without one
  // the demo plays on, silently, on the wall clock.
  class Sound {
    constructor(clock) {
      this.clock = clock;
      this.ctx = null;
      this.allowed = false;
      this.gain = null;
      this.silent = false;
      this.rate = 0;
      this.streaming = false;
      this.anchorSec = 0;
      this.anchorFrame = 0;
      this.endFrame = 0;
      this.sources = new Set();
      this.volume = 1;
      this.muted = false;
      this.underruns = 0;
      this.gaps = [];
      this.pieces = 0;
      // A test's tap on what is handed to the output: frames from `from` on.
      this.tap = null;
    }
    // Made before any gesture, suspended, since making one takes a while
    // and the gesture should only have to start it.
    prepare() {
      this.make();
      if (this.ctx) this.ctx.suspend();
    }
    gesture() {
      if (!this.ctx) this.make();
      if (!this.ctx) return;
      this.allowed = true;
      window.zanfirAudio = this.ctx;
      if (this.clock.paused) this.ctx.suspend();
      else this.ctx.resume();
    }
    make() {
      if (this.ctx || this.silent) return;
      try {
        this.ctx = new AudioContextClass({ latencyHint: 'interactive', sampleRate: this.rate || 44100 });
      } catch (e) {
        try {
          this.ctx = new AudioContextClass();
        } catch (e2) {
          console.warn('zanfir: no sound (' + e2.message + '); the demo plays on silently');
          this.silent = true;
          return;
        }
      }
      this.gain = this.ctx.createGain();
      this.gain.connect(this.ctx.destination);
      this.setVolume(this.volume, this.muted);
    }
    setVolume(volume, muted) {
      this.volume = volume;
      this.muted = muted;
      if (this.gain) this.gain.gain.value = muted ? 0 : volume;
    }
    // The output's second as heard now.
    outputSec() {
      const ctx = this.ctx;
      if (ctx.state === 'running' && ctx.getOutputTimestamp) {
        const ts = ctx.getOutputTimestamp();
        if (ts.performanceTime > 0) {
          return Math.min(ctx.currentTime, ts.contextTime + (performance.now() - ts.performanceTime) / 1000);
        }
      }
      return ctx.currentTime;
    }
    // How long the output holds what is scheduled before it is heard.
    latencyMs() {
      if (!this.streaming) return 0;
      return Math.max(0, (this.ctx.currentTime - this.outputSec()) * 1000);
    }
    // The virtual instant heard now, or null when no sound is playing.
    heardMs() {
      if (!this.streaming) return null;
      const frame = this.anchorFrame + (this.outputSec() - this.anchorSec) * this.rate;
      return (Math.min(frame, this.endFrame) * 1000) / this.rate;
    }
    play(samples, frames, first, rate) {
      if (this.tap) this.listen(samples, frames, first);
      this.rate = rate;
      ++this.pieces;
      if (!this.allowed || this.ctx.state === 'closed') return;
      const now = this.ctx.currentTime;
      if (!this.streaming || first !== this.endFrame) {
        // The first frame is heard when the clock reaches its instant.
        const ahead = (first * 1000) / rate - this.clock.heardMs();
        this.anchorSec = now + Math.max(0.03, ahead / 1000);
        this.anchorFrame = first;
        this.streaming = true;
      } else if (this.anchorSec + (first - this.anchorFrame) / rate < now &&
                 this.ctx.state === 'running') {
        // What was scheduled ran out before more came: a gap was heard, and
        // the clock waited at its end.
        this.underruns++;
        if (this.gaps.length < 1000) this.gaps.push(performance.now());
        this.anchorSec = now + 0.03;
        this.anchorFrame = first;
      }
      const buffer = this.ctx.createBuffer(2, frames, rate);
      const left = buffer.getChannelData(0);
      const right = buffer.getChannelData(1);
      for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      const source = this.ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(this.gain);
      source.onended = () => this.sources.delete(source);
      this.sources.add(source);
      source.start(this.anchorSec + (first - this.anchorFrame) / rate);
      this.endFrame = first + frames;
    }
    listen(samples, frames, first) {
      const t = this.tap;
      for (let i = 0; i < frames && t.got < t.count; ++i) {
        if (first + i !== t.from + t.got) continue;
        t.samples[2 * t.got] = samples[2 * i];
        t.samples[2 * t.got + 1] = samples[2 * i + 1];
        ++t.got;
      }
    }
    // What was scheduled belongs to a run being replaced.
    stop() {
      for (const s of this.sources) {
        try {
          s.stop();
        } catch (e) {
          // Never started: nothing to stop.
        }
      }
      this.sources.clear();
      this.streaming = false;
    }
    pause() {
      if (this.allowed && this.ctx.state === 'running') this.ctx.suspend();
    }
    resume() {
      if (this.allowed && this.ctx.state === 'suspended') this.ctx.resume();
    }
    close() {
      if (this.ctx) this.ctx.close();
    }
  }

  // Copies of the module's memory, taken while the program sleeps in its
  // pacing: the first whole, the others as the 64 KiB chunks that differ
  // from it. A seek restores the latest at or before its moment that was
  // taken with the same recording up to there, and runs on. Some come from
  // the look-ahead worker, a run of the same module with a base of its own.
  class Checkpoints {
    constructor(recording) {
      this.recording = recording;
      this.everyMs = 10000;
      this.base = null;
      this.list = [];
      this.bytes = 0;
      this.takeMs = 0;
    }
    valid(c) {
      const now = this.recording.linesUpTo(c.ms);
      return now.length === c.lines.length && now.every((line, i) => line === c.lines[i]);
    }
    latest(ms) {
      let best = null;
      for (const c of this.list) {
        if (c.ms <= ms && (!best || c.ms > best.ms) && this.valid(c)) best = c;
      }
      return best;
    }
    // Taking one stops the page for a few tens of ms: while the viewer
    // watches, seldom; while a seek runs on, often.
    want(ms, watched) {
      const c = this.latest(ms);
      return !c || ms - c.ms >= (watched ? 3 : 1) * this.everyMs;
    }
    take(ms, heap, sp, currData) {
      const started = performance.now();
      const c = { ms: ms, sp: sp, currData: currData, size: heap.length, chunks: [] };
      if (!this.base) {
        this.base = heap.slice();
        this.bytes += this.base.length;
      } else {
        c.chunks = chunksChanged(heap, this.base);
        for (const k of c.chunks) this.bytes += k.data.length;
      }
      this.add(c, this.base, this.recording.linesUpTo(ms));
      const took = performance.now() - started;
      this.takeMs += took;
      return took;
    }
    add(c, base, lines) {
      c.base = base;
      c.lines = lines;
      this.list.push(c);
    }
    restore(c, heap) {
      heap.set(c.base);
      if (heap.length > c.base.length) heap.fill(0, c.base.length);
      for (const k of c.chunks) heap.set(k.data, k.at);
    }
    // The recording changed: those of another run go.
    dropStale() {
      this.list = this.list.filter((c) => {
        if (this.valid(c)) return true;
        for (const k of c.chunks) this.bytes -= k.data.length;
        return false;
      });
    }
  }

  // The 64 KiB chunks of `heap` that differ from `base` (zeros beyond it).
  function chunksChanged(heap, base) {
    const chunk = 65536;
    const words = new Int32Array(heap.buffer, 0, heap.length >> 2);
    const old = new Int32Array(base.buffer, base.byteOffset, base.length >> 2);
    const per = chunk >> 2;
    const out = [];
    for (let from = 0; from < words.length; from += per) {
      const to = Math.min(words.length, from + per);
      let same = to <= old.length;
      for (let k = from; same && k < to; ++k) same = words[k] === old[k];
      if (!same) out.push({ at: from * 4, data: heap.slice(from * 4, to * 4) });
    }
    return out;
  }

  // A run of the same module in a worker, going ahead of the viewer as fast
  // as it can with the viewer's recording (the start click added if the
  // viewer gave none), for checkpoints and the scenes' moments before the
  // viewer gets there.
  class LookAhead {
    constructor() {
      this.worker = null;
      this.lines = null;
      this.base = null;
      this.timer = 0;
      this.reachedMs = 0;
      this.wanted = false;
    }
    // The recording a seek would run with.
    linesFor() {
      const lines = recording.events.map((e) => e.line);
      const acted = recording.events.some((e) => !/ move /.test(e.line));
      if (!acted) {
        const at = recording.events.findIndex((e) => e.ms > 1000);
        lines.splice(at < 0 ? lines.length : at, 0, '1 start\n');
      }
      return lines;
    }
    // Wanted once the viewer pauses or seeks; until then it would only take
    // the machine from the viewer's run.
    soon() {
      this.wanted = true;
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.start(), 300);
    }
    start() {
      const lines = this.linesFor();
      if (this.lines && lines.join('') === this.lines.join('')) return;
      this.stop();
      if (typeof Worker === 'undefined') return;
      const text = '# zanfir recording 1\n' + lines.join('');
      const link = withString((at) => Module.UTF8ToString(Module._zf_recording_link(at)), text);
      if (!link) return;
      const args = [];
      if (params.has('screen')) args.push('screen', params.get('screen'));
      // As a seek there: no pictures or sound are handed over on the way.
      args.push('rec', link, 't', '150');
      this.lines = lines;
      this.base = null;
      this.reachedMs = 0;
      const parsed = lines.map((line) => ({ ms: Math.round(parseFloat(line) * 1000), line: line }));
      try {
        this.worker = new Worker('look_ahead.js');
      } catch (e) {
        return;
      }
      this.worker.onmessage = (event) => {
        const m = event.data;
        if (m.kind === 'checkpoint') {
          if (m.base) {
            this.base = m.base;
            checkpoints.bytes += m.base.length;
          }
          for (const k of m.chunks) checkpoints.bytes += k.data.length;
          const c = { ms: m.ms, sp: m.sp, currData: m.currData, size: m.size, chunks: m.chunks };
          checkpoints.add(c, this.base, parsed.filter((e) => e.ms <= m.ms).map((e) => e.line));
          this.reachedMs = m.ms;
        } else if (m.kind === 'scene') {
          if (!scenes.has(m.index)) scenes.set(m.index, m.ms);
        } else if (m.kind === 'done') {
          this.stop();
        }
      };
      this.worker.onerror = (e) => {
        e.preventDefault();
        console.warn('zanfir: the look-ahead stopped (' + (e.message || 'it could not start') + ')');
        this.stop();
      };
      this.worker.postMessage({ args: args });
    }
    stop() {
      if (this.worker) this.worker.terminate();
      this.worker = null;
    }
    // How far it has come with the recording as it stands; -1 if it is not
    // running with it.
    aheadMs() {
      if (!this.worker || this.linesFor().join('') !== this.lines.join('')) return -1;
      return this.reachedMs;
    }
  }

  // The viewer's recording, in the capture tool's --input format.
  class Recording {
    constructor() {
      this.events = [];
    }
    add(ms, line) {
      this.events.push({ ms: ms, line: line });
    }
    cut(ms) {
      this.events = this.events.filter((e) => e.ms <= ms);
    }
    linesUpTo(ms) {
      const out = [];
      for (const e of this.events) {
        if (e.ms <= ms) out.push(e.line);
      }
      return out;
    }
    text() {
      return '# zanfir recording 1\n' + this.events.map((e) => e.line).join('');
    }
  }

  // Calls the module's `fn` with a string, while the program sleeps: ccall
  // would take the sleep for a call of its own that went asynchronous.
  function withString(fn, text) {
    const bytes = new TextEncoder().encode(text + '\0');
    const at = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, at);
    try {
      return fn(at);
    } finally {
      Module._free(at);
    }
  }

  // The browser's name of a key the window system takes, else null: the
  // module's own key table, the one every host reads, decides.
  function keyName(e) {
    if (!Module || !withString(Module._zf_key_known, e.key)) return null;
    return e.key;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  const clock = new Clock();
  const sound = new Sound(clock);
  clock.sound = sound;
  const screen = new Screen(clock);
  clock.resumed = () => screen.advance();
  const recording = new Recording();
  const checkpoints = new Checkpoints(recording);
  const lookAhead = new LookAhead();
  const inputs = [];
  const controls = [];
  const clicksTaken = [];
  // Scene index to the moment it came into force, in this run.
  const scenes = new Map();
  let waker = null;
  let running = false;
  let seekingTo = null;
  let seekStarted = 0;
  const seekTimes = [];

  // Figures for the page's tests and measurements.
  window.zanfirStats = () => ({
    pictures: screen.pictures,
    puts: screen.puts,
    pending: screen.waiting(),
    underruns: sound.underruns,
    pieces: sound.pieces,
    checkpoints: checkpoints.list.length,
    checkpointBytes: checkpoints.bytes,
    checkpointMs: checkpoints.takeMs,
    lookedAheadMs: lookAhead.reachedMs,
    wasmBytes: Module ? Module.HEAPU8.length : 0,
    heardMs: clock.heardMs(),
    shownMs: screen.shownMs,
    paused: clock.paused,
    seeking: seekingTo !== null,
    seekTimes: seekTimes,
  });
  window.zanfirTimes = () => ({
    came: screen.came,
    put: screen.put,
    clicks: clicksTaken,
    gaps: sound.gaps,
  });

  function wake() {
    if (waker) waker();
  }

  // A hidden page's own timers are held back by the browser once it has
  // used its small budget; a worker's are not. Hidden, the page sleeps on
  // one of those, so the sound is topped up in time.
  const alarm = (() => {
    let worker = null;
    let next = 0;
    const calls = new Map();
    try {
      const code = 'onmessage = (e) => setTimeout(() => postMessage(e.data.id), e.data.ms);';
      worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
      worker.onmessage = (e) => {
        const call = calls.get(e.data);
        calls.delete(e.data);
        if (call) call();
      };
    } catch (e) {
      worker = null;
    }
    return {
      set(call, ms) {
        if (!worker || !document.hidden) return { cancel: clearTimeout.bind(null, setTimeout(call, ms)) };
        const id = ++next;
        calls.set(id, call);
        worker.postMessage({ id: id, ms: ms });
        return { cancel: () => calls.delete(id) };
      },
    };
  })();
  function push(event) {
    inputs.push(event);
    wake();
  }

  // Going to the background, the program must top the sound up at once:
  // the browser's next wake-up may be a second away.
  document.addEventListener('visibilitychange', wake);

  // The viewer's controls, carried out by the run at its next pace.
  function seek(ms) {
    ms = Math.max(0, Math.round(ms));
    if (!lookAhead.wanted) lookAhead.soon();
    // Only the latest seek asked for matters.
    for (let i = controls.length - 1; i >= 0; --i) {
      if (controls[i].kind === 1) controls.splice(i, 1);
    }
    controls.push({ kind: 1, value: ms });
    seekingTo = ms;
    seekStarted = performance.now();
    ui.update();
    wake();
  }
  function nextScene() {
    const heard = clock.heardMs();
    let next = null;
    for (const ms of scenes.values()) {
      if (ms > heard + 1 && (next === null || ms < next)) next = ms;
    }
    if (next !== null) {
      seek(next);
      return;
    }
    controls.push({ kind: 2 });
    seekingTo = heard;
    seekStarted = performance.now();
    wake();
  }
  function previousScene() {
    // Pressed again soon after, it goes a scene further back.
    const heard = clock.heardMs();
    let previous = 0;
    for (const ms of scenes.values()) {
      if (ms < heard - 1000 && ms > previous) previous = ms;
    }
    seek(previous);
  }
  function togglePause() {
    if (clock.paused) {
      sound.gesture();
      clock.resume();
      if (clock.paused === false) say('');
    } else {
      clock.pause();
      if (!lookAhead.wanted) lookAhead.soon();
    }
    ui.update();
    wake();
  }
  function tick(direction) {
    if (!clock.paused) clock.pause();
    const at = seekingTo !== null ? seekingTo : clock.heardMs();
    seek((Math.round(at / kTickMs) + direction) * kTickMs);
  }

  // Keys of the viewer's own, which neither the demo nor the window system
  // gives a meaning to.
  const viewerKeys = {
    F8: togglePause,
    Pause: togglePause,
    PageUp: () => seek((seekingTo !== null ? seekingTo : clock.heardMs()) - kSkipMs),
    PageDown: () => seek((seekingTo !== null ? seekingTo : clock.heardMs()) + kSkipMs),
    ',': () => tick(-1),
    '.': () => tick(1),
    '[': previousScene,
    ']': nextScene,
    Home: () => seek(0),
  };
  window.zanfirSeek = seek;
  window.zanfirCheckpoints = () =>
    checkpoints.list.map((c) => ({ ms: c.ms, lines: c.lines.join(''), valid: checkpoints.valid(c) }));
  // How far apart checkpoints are taken, for measurements.
  window.zanfirCheckpointEvery = (ms) => {
    checkpoints.everyMs = ms;
  };
  window.zanfirPause = () => {
    if (!clock.paused) togglePause();
  };
  window.zanfirPlay = () => {
    if (clock.paused) togglePause();
  };
  window.zanfirNextScene = nextScene;
  window.zanfirLink = () => linkHere();
  window.zanfirRecording = () => recording.text();
  // Collects `count` frames of the sound handed to the output from the
  // moment the next seek lands on.
  let tapNext = 0;
  window.zanfirTapSound = (count) => {
    tapNext = count;
  };
  window.zanfirTapped = () => {
    const t = sound.tap;
    if (!t || t.got < t.count) return null;
    return base64(new Uint8Array(t.samples.buffer));
  };

  function formatTime(ms) {
    const s = Math.max(0, ms) / 1000;
    const m = Math.floor(s / 60);
    const rest = s - m * 60;
    return m + ':' + (rest < 10 ? '0' : '') + rest.toFixed(2);
  }

  // The control bar under the screen.
  const ui = {
    play: document.getElementById('play'),
    time: document.getElementById('time'),
    track: document.getElementById('track'),
    thumb: document.getElementById('thumb'),
    marks: document.getElementById('marks'),
    mute: document.getElementById('mute'),
    volume: document.getElementById('volume'),
    scrubbing: false,
    wasPaused: false,
    lengthMs: 150000,
    shownMarks: '',
    update() {
      const at = seekingTo !== null ? seekingTo : clock.heardMs();
      this.lengthMs = Math.max(this.lengthMs, at + 10000);
      this.play.textContent = clock.paused ? '\u25b6' : '\u275a\u275a';
      this.play.title = clock.paused ? 'play (F8)' : 'pause (F8)';
      this.time.textContent = formatTime(at);
      this.thumb.style.left = (100 * at) / this.lengthMs + '%';
      if (videoPanel) videoPanel.show();
      const key = [...scenes.entries()].join(';') + '/' + this.lengthMs;
      if (key !== this.shownMarks) {
        this.shownMarks = key;
        this.marks.textContent = '';
        for (const [index, ms] of scenes) {
          if (index === 0) continue;
          const mark = document.createElement('span');
          mark.style.left = (100 * ms) / this.lengthMs + '%';
          mark.title = 'scene ' + index + ' at ' + formatTime(ms);
          this.marks.appendChild(mark);
        }
      }
    },
    msAt(e) {
      const box = this.track.getBoundingClientRect();
      return (Math.min(1, Math.max(0, (e.clientX - box.left) / box.width)) * this.lengthMs);
    },
    listen() {
      this.play.addEventListener('click', togglePause);
      this.track.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        this.scrubbing = true;
        this.wasPaused = clock.paused;
        clock.pause();
        this.track.setPointerCapture(e.pointerId);
        seek(this.msAt(e));
        e.preventDefault();
      });
      this.track.addEventListener('pointermove', (e) => {
        if (this.scrubbing) seek(this.msAt(e));
      });
      const end = (e) => {
        if (!this.scrubbing) return;
        this.scrubbing = false;
        seek(this.msAt(e));
        if (!this.wasPaused) togglePause();
      };
      this.track.addEventListener('pointerup', end);
      this.track.addEventListener('pointercancel', end);
      const volume = () => sound.setVolume(Number(this.volume.value) / 100, sound.muted);
      this.volume.addEventListener('input', volume);
      this.mute.addEventListener('click', () => {
        sound.setVolume(sound.volume, !sound.muted);
        this.mute.classList.toggle('pressed', sound.muted);
        this.mute.title = sound.muted ? 'unmute' : 'mute';
      });
      document.getElementById('full').addEventListener('click', toggleFullScreen);
      document.getElementById('link').addEventListener('click', copyLink);
      document.getElementById('save').addEventListener('click', saveRecording);
      const videoButton = document.getElementById('video');
      if (canSaveVideo) {
        videoButton.addEventListener('click', () => loadVideoPanel().then((panel) => panel.toggle()));
      } else {
        videoButton.hidden = true;
        document.getElementById('video-none').hidden = false;
      }
      document.getElementById('keys').addEventListener('click', () => {
        const panel = document.getElementById('keys-panel');
        panel.hidden = !panel.hidden;
      });
      // In full screen the bar comes up over the screen's bottom edge when
      // the pointer nears it.
      document.addEventListener('pointermove', (e) => {
        const near = e.clientY > window.innerHeight - 2 * bar.offsetHeight - 16;
        document.body.classList.toggle('near', near);
      });
      document.addEventListener('fullscreenchange', () => {
        document.body.classList.toggle('full', !!document.fullscreenElement);
        screen.fit();
      });
      // A few times a second is enough for the eye, and leaves the display
      // frames to the screen.
      setInterval(() => {
        if (!document.hidden) this.update();
      }, 100);
    },
  };

  function linkHere() {
    const at = seekingTo !== null ? seekingTo : clock.heardMs();
    const query = new URLSearchParams();
    if (params.has('screen')) query.set('screen', params.get('screen'));
    query.set('t', (Math.floor(at) / 1000).toFixed(3));
    if (recording.events.length) {
      const rec = withString((at) => Module.UTF8ToString(Module._zf_recording_link(at)),
                             recording.text());
      if (!rec) return null;
      query.set('rec', rec);
    }
    return location.origin + location.pathname + '?' + query.toString();
  }
  function copyLink() {
    const link = linkHere();
    if (!link) return;
    const done = () => notice('link to ' + formatTime(clock.heardMs()) + ' copied', 3000);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(done, () => prompt('the link to this moment', link));
    } else {
      prompt('the link to this moment', link);
    }
  }
  function saveRecording() {
    const blob = new Blob([recording.text()], { type: 'text/plain' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'zanfir-recording.txt';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // "Save video" (video_panel.js, loaded when first pressed): the recording
  // rendered again in a worker of its own, then downloaded.
  const canSaveVideo =
    typeof VideoEncoder === 'function' && typeof AudioEncoder === 'function' &&
    typeof VideoFrame === 'function' && !!navigator.storage &&
    typeof navigator.storage.getDirectory === 'function';
  let videoPanel = null;
  let videoLoading = null;

  // A saved video is written to the origin's private files and downloaded
  // from there, so its copy stays until it is cleared: before each save,
  // after a failed or cancelled one, and on the next visit. The file named
  // by `keep()` is being written. One the browser still holds goes on a
  // later try.
  async function clearSavedVideos(keep, tries) {
    if (!canSaveVideo) return;
    let left = 0;
    try {
      const root = await navigator.storage.getDirectory();
      for await (const name of root.keys()) {
        const kept = keep && keep();
        if (!name.startsWith('zanfir-') || (kept && name.startsWith(kept))) continue;
        await root.removeEntry(name).catch(() => ++left);
      }
    } catch (e) {
      // Nothing to clear, or no access: nothing is lost either way.
    }
    if (left && tries > 1) setTimeout(() => clearSavedVideos(keep, tries - 1), 500);
  }
  function loadVideoPanel() {
    videoLoading = videoLoading || loadScript('video_panel.js').then(() => {
      videoPanel = window.zanfirVideoPanel({
        button: document.getElementById('video'),
        track: ui.track,
        lengthMs: () => ui.lengthMs,
        heardMs: () => clock.heardMs(),
        at: () => (seekingTo !== null ? seekingTo : clock.heardMs()),
        recording: () => '# zanfir recording 1\n' + lookAhead.linesFor().join(''),
        link: (text) => withString((at) => Module.UTF8ToString(Module._zf_recording_link(at)), text),
        screen: params.get('screen'),
        rate: () => sound.rate || 44100,
        notice: notice,
        formatTime: formatTime,
        clearSavedVideos: clearSavedVideos,
      });
      return videoPanel;
    }, (e) => {
      videoLoading = null;
      notice(e.message, 5000);
      throw e;
    });
    return videoLoading;
  }
  window.zanfirSaveVideo = (options) => loadVideoPanel().then((panel) => panel.save(options));
  window.zanfirVideo = () => (videoPanel ? videoPanel.result : null);

  // Mouse, pen and touch alike through pointer events: a tap is a click and
  // a one-finger drag drags as the mouse does. A second finger is ignored.
  function listen() {
    let held = null;
    canvas.addEventListener('pointermove', (e) => {
      if (!e.isPrimary || (e.pointerType !== 'mouse' && held !== e.pointerId)) return;
      const p = screen.point(e);
      push({ kind: 1, x: p.x, y: p.y });
    });
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || !e.isPrimary) return;
      // A touch allows sound only once it ends.
      if (e.pointerType !== 'touch') sound.gesture();
      held = e.pointerId;
      canvas.setPointerCapture(e.pointerId);
      canvas.focus();
      const p = screen.point(e);
      push({ kind: 1, x: p.x, y: p.y });
      push({ kind: 2, x: p.x, y: p.y, down: true });
      e.preventDefault();
    });
    const release = (e) => {
      if (held !== e.pointerId) return;
      held = null;
      sound.gesture();
      const p = screen.point(e);
      push({ kind: 2, x: p.x, y: p.y, down: false });
    };
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    document.body.addEventListener('dblclick', (e) => {
      if (e.target !== canvas && !bar.contains(e.target)) toggleFullScreen();
    });
    for (const type of ['keydown', 'keyup']) {
      window.addEventListener(type, (e) => {
        if (e.key === 'F11') {
          if (type === 'keydown' && !e.repeat) toggleFullScreen();
          e.preventDefault();
          return;
        }
        const own = !e.altKey && !e.ctrlKey && !e.metaKey && viewerKeys[e.key];
        if (own) {
          if (type === 'keydown') own();
          e.preventDefault();
          return;
        }
        const name = keyName(e);
        if (!name) return;
        if (type === 'keydown') sound.gesture();
        push({ kind: 3, key: (e.altKey ? 'Alt+' : '') + name, down: type === 'keydown' });
        e.preventDefault();
      });
    }
    ui.listen();
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  let Module = null;
  const page = {
    sound: sound,
    clock: clock,
    checkpoints: checkpoints,
    recording: recording,
    wantCheckpoint: (ms) => checkpoints.want(ms, seekingTo === null),
    lookAheadMs: () => lookAhead.aheadMs(),
    restoredFor: 0,
    present: (heap, at, width, height, rects, ms, packed) =>
      screen.present(heap, at, width, height, rects, ms, packed),
    wait(ms, wakeUp) {
      screen.advance();
      if ((inputs.length && !clock.paused) || controls.length) {
        wakeUp();
        return;
      }
      let timer = null;
      const go = () => {
        if (timer) timer.cancel();
        waker = null;
        wakeUp();
      };
      timer = alarm.set(go, ms);
      waker = go;
    },
    nextInput() {
      // Held while paused: the viewer's input goes to the run as it plays.
      if (clock.paused) return null;
      const e = inputs.shift();
      if (e && e.kind === 2 && e.down && clicksTaken.length < 1000) clicksTaken.push(performance.now());
      return e;
    },
    nextControl() {
      return controls.shift();
    },
    seeking() {
      screen.drop();
      sound.stop();
    },
    seeked(ms) {
      if (tapNext) {
        const from = Math.floor((ms * (sound.rate || 44100)) / 1000);
        sound.tap = { from: from, count: tapNext, got: 0, samples: new Int16Array(2 * tapNext) };
        tapNext = 0;
      }
      clock.seek(ms);
      screen.drop();
      sound.stop();
      if (seekingTo !== null && !controls.length) {
        seekTimes.push(performance.now() - seekStarted);
        seekingTo = null;
      }
      ui.update();
    },
    forgetAfter(ms) {
      checkpoints.dropStale();
      if (lookAhead.wanted) lookAhead.soon();
      for (const [index, at] of scenes) {
        if (at > ms) scenes.delete(index);
      }
    },
    scene(index, ms) {
      scenes.set(index, ms);
    },
    opening(ms) {
      // The run's clock starts now, not when the page began to load.
      clock.seek(0);
      if (ms < 0) return;
      lookAhead.soon();
      clock.pause();
      seekingTo = ms;
      seekStarted = performance.now();
      notice('paused at ' + formatTime(ms) + ': press \u25b6 (or F8) to play');
      ui.update();
    },
    ended(code) {
      console.log('zanfir: the demo ended (exit code ' + code + '); sound underruns: ' + sound.underruns);
      sound.close();
      say('zanfir has ended. Reload the page to watch it again.');
      document.title = 'zanfir: ended';
    },
    notice: (text) => notice(text),
    fail: fail,
  };

  function showProgress(virtualMs, endMs) {
    document.getElementById('status').textContent =
      'capturing: ' + (virtualMs / 1000).toFixed(1) + ' / ' + (endMs / 1000).toFixed(1) + ' s';
  }

  function showCapture(m) {
    document.getElementById('trace').textContent = m.trace;
    if (m.screen) {
      document.getElementById('screen').src = 'data:image/png;base64,' + base64(m.screen);
    }
    const ratio = m.wallMs > 0 ? m.virtualMs / m.wallMs : 0;
    window.zanfirCapture = { code: m.code, virtualMs: m.virtualMs, wallMs: m.wallMs };
    document.getElementById('status').textContent =
      'captured ' + (m.virtualMs / 1000).toFixed(3) + ' virtual s in ' +
      (m.wallMs / 1000).toFixed(3) + ' s, ' + ratio.toFixed(1) + 'x real time; exit code ' + m.code;
    document.title = 'done';
  }

  // A capture runs in a worker: the page stays free to show its progress.
  function capture(args) {
    let worker;
    try {
      worker = new Worker('capture_worker.js');
    } catch (e) {
      fail('zanfir: the capture needs a worker (' + e.message + ')');
      return;
    }
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.kind === 'progress') showProgress(m.virtualMs, m.endMs);
      else if (m.kind === 'done') showCapture(m);
      else if (m.kind === 'fail') fail(m.text);
      else if (m.kind === 'log') console.log(m.text);
      else if (m.kind === 'warn') console.warn(m.text);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      fail('zanfir: the capture worker failed: ' + (e.message || 'it could not start'));
    };
    worker.postMessage({ args: args });
  }

  // The service worker keeps the page's files for the next visit, online
  // or not. Registered once the page is running, so it never delays it.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch((e) => {
      console.warn('zanfir: the page will not open offline (' + e.message + ')');
    });
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('zanfir: could not load ' + src));
      document.head.appendChild(s);
    });
  }

  async function start() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('zanfir needs a browser with WebAssembly, and this one has none.');
      return;
    }
    if (!capturing && !AudioContextClass) {
      fail('zanfir plays its music through Web Audio, which this browser does not have.');
      return;
    }
    document.body.classList.toggle('capture', capturing);
    canvas.hidden = capturing;
    const args = [];
    for (const [name, value] of params) args.push(name, value);
    if (capturing) {
      capture(args);
      return;
    }
    try {
      // fetchBytes and loadDataFiles come from data_files.js, which the
      // workers share.
      await Promise.all([loadScript('zanfir.js'), loadScript('data_files.js')]);
      let loadError = null;
      Module = await createZanfir({
        page: page,
        noInitialRun: true,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        instantiateWasm(imports, done) {
          fetchBytes('zanfir.wasm')
            .then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then((result) => done(result.instance, result.module))
            .catch((e) => {
              loadError = e;
              fail(e.message);
            });
          return {};
        },
        onAbort(what) {
          if (!loadError) fail('zanfir stopped: ' + what);
        },
      });
      await loadDataFiles(Module);
    } catch (e) {
      fail(e.message);
      return;
    }
    sound.prepare();
    listen();
    keepForOffline();
    // Later, so that it never delays the start.
    setTimeout(() => clearSavedVideos(null, 1), 5000);
    Module.callMain(args);
  }

  start();
})();
