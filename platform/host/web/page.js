// The page around the WebAssembly build: the canvas, input, sound, the
// capture's results and the messages. The host calls in through library.js.
'use strict';

(function () {
  const message = document.getElementById('message');
  const canvas = document.getElementById('screen-canvas');
  const hint = document.getElementById('hint');
  const params = new URLSearchParams(location.search);
  const capturing = params.has('capture');
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;

  function say(text) {
    message.textContent = text;
  }
  function fail(text) {
    say(text);
    console.warn(text);
    document.title = 'zanfir: error';
  }

  // The emulated screen: crisp whole-number scaling in device pixels when
  // that fills most of the room, a proportional fit otherwise. What changed is
  // put at the next display frame, at most once a frame and never while the
  // page is hidden; the pixels come already in the canvas's byte order, in
  // the module's memory, which an ImageData views without a copy.
  class Screen {
    constructor() {
      this.ctx = canvas.getContext('2d', { alpha: false });
      this.width = 0;
      this.height = 0;
      this.heap = null;
      this.at = 0;
      this.image = null;
      this.pending = [];
      this.frameAsked = false;
      this.firstFrameMs = null;
      // When pictures came from the program and when they were put, for
      // whoever checks the page's timing (a bounded record).
      this.came = [];
      this.put = [];
      this.puts = 0;
      window.addEventListener('resize', () => this.fit());
      document.addEventListener('visibilitychange', () => this.ask());
    }
    fit() {
      if (!this.width) return;
      const w = this.width;
      const h = this.height;
      const dpr = window.devicePixelRatio || 1;
      // The layout viewport, not innerWidth: a phone's may have grown to fit
      // a canvas wider than its screen.
      const room = document.documentElement;
      const below = hint.offsetHeight;
      const across = Math.max(1, room.clientWidth);
      const down = Math.max(1, room.clientHeight - below);
      const fits = Math.min((across * dpr) / w, (down * dpr) / h);
      // Whole device pixels keep the screen crisp, unless they would leave
      // much of the room unused (a phone on its side).
      const scale = Math.floor(fits) >= 0.85 * fits ? Math.floor(fits) : fits;
      canvas.style.width = Math.floor(w * scale) / dpr + 'px';
      canvas.style.height = Math.floor(h * scale) / dpr + 'px';
    }
    // `heap` holds the screen at `at`; `rects` are what changed.
    present(heap, at, width, height, rects) {
      this.heap = heap;
      if (width !== this.width || height !== this.height || at !== this.at) {
        if (width !== this.width || height !== this.height) {
          canvas.width = width;
          canvas.height = height;
        }
        this.width = width;
        this.height = height;
        this.at = at;
        this.image = null;
        this.pending = [0, 0, width, height];
        this.fit();
      } else {
        for (let i = 0; i < rects.length; ++i) this.pending.push(rects[i]);
        // Many small pieces are dearer to put than their bounds.
        if (this.pending.length > 256) this.pending = bounds(this.pending);
      }
      if (this.came.length < 100000) this.came.push(performance.now());
      this.ask();
    }
    ask() {
      if (this.frameAsked || document.hidden || !this.pending.length) return;
      this.frameAsked = true;
      requestAnimationFrame(() => this.draw());
    }
    draw() {
      this.frameAsked = false;
      // Hidden meanwhile: the page asks again when it is shown.
      if (document.hidden || !this.pending.length) return;
      const heap = this.heap();
      if (!this.image || this.image.data.buffer !== heap.buffer) {
        const bytes = new Uint8ClampedArray(heap.buffer, this.at, this.width * this.height * 4);
        this.image = new ImageData(bytes, this.width, this.height);
      }
      const p = this.pending;
      for (let i = 0; i < p.length; i += 4) {
        this.ctx.putImageData(this.image, 0, 0, p[i], p[i + 1], p[i + 2] - p[i], p[i + 3] - p[i + 1]);
      }
      this.pending = [];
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

  // The rectangle around rectangles {left, top, right, bottom}.
  function bounds(rects) {
    const b = [rects[0], rects[1], rects[2], rects[3]];
    for (let i = 4; i < rects.length; i += 4) {
      b[0] = Math.min(b[0], rects[i]);
      b[1] = Math.min(b[1], rects[i + 1]);
      b[2] = Math.max(b[2], rects[i + 2]);
      b[3] = Math.max(b[3], rects[i + 3]);
    }
    return b;
  }

  // The sound: pieces scheduled back to back on an AudioContext made at the
  // first gesture on the page. Without one the demo plays on, silently, on
  // the page's clock.
  class Sound {
    constructor() {
      this.ctx = null;
      this.silent = false;
      this.rate = 0;
      this.next = 0;
      this.underruns = 0;
      this.gaps = [];
      this.pieces = 0;
    }
    gesture() {
      if (this.ctx && this.ctx.state === 'suspended') this.ctx.resume();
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
      this.ctx.resume();
      window.zanfirAudio = this.ctx;
    }
    // Whether the page is hidden, where the browser wakes it about once a
    // second at most.
    hidden() {
      return document.hidden;
    }
    open(rate) {
      this.rate = rate;
      return this.silent || (this.ctx !== null && this.ctx.state !== 'closed');
    }
    now() {
      return this.ctx ? this.ctx.currentTime : performance.now() / 1000;
    }
    ahead() {
      return Math.max(0, this.next - this.now());
    }
    play(samples, frames, rate) {
      const now = this.now();
      let start = this.next;
      if (start < now + 0.005) {
        // What was scheduled ran out before more came: a gap was heard.
        if (this.next > 0) {
          this.underruns++;
          if (this.gaps.length < 1000) this.gaps.push(performance.now());
        }
        start = now + 0.03;
      }
      if (this.ctx) {
        const buffer = this.ctx.createBuffer(2, frames, rate);
        const left = buffer.getChannelData(0);
        const right = buffer.getChannelData(1);
        for (let i = 0; i < frames; ++i) {
          left[i] = samples[2 * i] / 32768;
          right[i] = samples[2 * i + 1] / 32768;
        }
        const source = this.ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(this.ctx.destination);
        source.start(start);
      }
      this.next = start + frames / rate;
      ++this.pieces;
      return start;
    }
    // The output's clock as heard now.
    time() {
      const wall = performance.now();
      if (!this.ctx) return { outputSec: wall / 1000, wallMs: wall };
      const running = this.ctx.state === 'running';
      if (this.ctx.getOutputTimestamp) {
        const ts = this.ctx.getOutputTimestamp();
        if (ts.performanceTime > 0) {
          const since = running ? (wall - ts.performanceTime) / 1000 : 0;
          return { outputSec: ts.contextTime + since, wallMs: wall };
        }
      }
      const latency = this.ctx.outputLatency || this.ctx.baseLatency || 0;
      return { outputSec: this.ctx.currentTime - latency, wallMs: wall };
    }
    close() {
      if (this.ctx) this.ctx.close();
    }
  }

  // The browser's name of a key the window system takes, else null: the
  // module's own key table, the one every host reads, decides.
  function keyName(e) {
    if (!Module || !Module.ccall('zf_key_known', 'number', ['string'], [e.key])) return null;
    return e.key;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  const screen = new Screen();
  const sound = new Sound();
  const inputs = [];
  const clicksTaken = [];
  let waker = null;

  // Figures for the page's tests and measurements.
  window.zanfirStats = () => ({
    pictures: screen.came.length,
    puts: screen.puts,
    pending: screen.pending.length / 4,
    underruns: sound.underruns,
    pieces: sound.pieces,
  });
  window.zanfirTimes = () => ({
    came: screen.came,
    put: screen.put,
    clicks: clicksTaken,
    gaps: sound.gaps,
  });

  function push(event) {
    inputs.push(event);
    if (waker) waker();
  }

  // Going to the background, the program must top the sound up at once:
  // the browser's next wake-up may be a second away.
  document.addEventListener('visibilitychange', () => {
    if (waker) waker();
  });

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
      if (e.target !== canvas) toggleFullScreen();
    });
    for (const type of ['keydown', 'keyup']) {
      window.addEventListener(type, (e) => {
        if (e.key === 'F11') {
          if (type === 'keydown' && !e.repeat) toggleFullScreen();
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
    present: (heap, at, width, height, rects) => screen.present(heap, at, width, height, rects),
    wait(ms, wake) {
      if (inputs.length) {
        wake();
        return;
      }
      let timer = 0;
      const go = () => {
        clearTimeout(timer);
        waker = null;
        wake();
      };
      timer = setTimeout(go, ms);
      waker = go;
    },
    nextInput() {
      const e = inputs.shift();
      if (e && e.kind === 2 && e.down && clicksTaken.length < 1000) clicksTaken.push(performance.now());
      return e;
    },
    ended(code, rows, latestMs) {
      console.log('zanfir: the demo ended (exit code ' + code + '); sound underruns: ' +
                  sound.underruns + '; row callbacks: ' + rows + ', the latest ' +
                  latestMs.toFixed(1) + ' ms after its row was heard');
      sound.close();
      say('zanfir has ended. Reload the page to watch it again.');
      document.title = 'zanfir: ended';
    },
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

  async function fetchBytes(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error('zanfir: could not load ' + name + ' (' + e.message + ')');
    }
    if (!response.ok) {
      throw new Error('zanfir: could not load ' + name + ' (' + response.status + ' ' +
                      response.statusText + ')');
    }
    return new Uint8Array(await response.arrayBuffer());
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
      await loadScript('zanfir.js');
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
      const names = [];
      for (let i = 0; i < Module._zf_data_file_count(); ++i) {
        names.push(Module.UTF8ToString(Module._zf_data_file_name(i)));
      }
      const files = await Promise.all(names.map(fetchBytes));
      names.forEach((name, i) => Module.FS.writeFile(name, files[i]));
    } catch (e) {
      fail(e.message);
      return;
    }
    listen();
    keepForOffline();
    Module.callMain(args);
  }

  start();
})();
