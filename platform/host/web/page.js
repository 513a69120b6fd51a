// The page around the WebAssembly build: the canvas, input, sound, the
// capture's results and the messages. The host calls in through library.js.
'use strict';

(function () {
  const message = document.getElementById('message');
  const canvas = document.getElementById('screen-canvas');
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
  // the window has room, a proportional fit when it has not.
  class Screen {
    constructor() {
      this.ctx = canvas.getContext('2d', { alpha: false });
      this.image = null;
      this.firstFrameMs = null;
      window.addEventListener('resize', () => this.fit());
    }
    fit() {
      if (!this.image) return;
      const w = this.image.width;
      const h = this.image.height;
      const dpr = window.devicePixelRatio || 1;
      const room = Math.min((window.innerWidth * dpr) / w, (window.innerHeight * dpr) / h);
      const scale = room >= 1 ? Math.floor(room) : room;
      canvas.style.width = (Math.floor(w * scale) / dpr) + 'px';
      canvas.style.height = (Math.floor(h * scale) / dpr) + 'px';
    }
    present(heap, base, stride, width, height, rects) {
      if (!this.image || this.image.width !== width || this.image.height !== height) {
        canvas.width = width;
        canvas.height = height;
        this.image = this.ctx.createImageData(width, height);
        this.words = new Uint32Array(this.image.data.buffer);
        this.fit();
      }
      const words = this.words;
      for (let i = 0; i < rects.length; i += 4) {
        const l = Math.max(0, rects[i]);
        const t = Math.max(0, rects[i + 1]);
        const r = Math.min(width, rects[i + 2]);
        const b = Math.min(height, rects[i + 3]);
        if (r <= l || b <= t) continue;
        for (let y = t; y < b; ++y) {
          let from = base + y * stride + l;
          let to = y * width + l;
          for (let x = l; x < r; ++x) {
            // 0x00RRGGBB to the canvas's bytes R, G, B, A.
            const p = heap[from++];
            words[to++] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >>> 16) & 0xff);
          }
        }
        this.ctx.putImageData(this.image, 0, 0, l, t, r - l, b - t);
      }
      if (this.firstFrameMs === null) {
        this.firstFrameMs = performance.now();
        window.zanfirFirstFrameMs = this.firstFrameMs;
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
    }
    gesture() {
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
        if (this.next > 0) this.underruns++;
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

  // Key names as the window system's host reads them.
  function keyName(e) {
    const k = e.key;
    if (k.length === 1 && /[a-z]/i.test(k)) return k.toUpperCase();
    const names = {
      Enter: 'Enter', Escape: 'Escape', Tab: 'Tab', ' ': 'Space', ArrowLeft: 'Left',
      ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', F4: 'F4',
    };
    return names[k] || null;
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
  let waker = null;

  function push(event) {
    inputs.push(event);
    if (waker) waker();
  }

  function listen() {
    canvas.addEventListener('pointermove', (e) => {
      const p = screen.point(e);
      push({ kind: 1, x: p.x, y: p.y });
    });
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      sound.gesture();
      canvas.setPointerCapture(e.pointerId);
      canvas.focus();
      const p = screen.point(e);
      push({ kind: 1, x: p.x, y: p.y });
      push({ kind: 2, x: p.x, y: p.y, down: true });
      e.preventDefault();
    });
    canvas.addEventListener('pointerup', (e) => {
      if (e.button !== 0) return;
      const p = screen.point(e);
      push({ kind: 2, x: p.x, y: p.y, down: false });
    });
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
    present: (heap, base, stride, width, height, rects) =>
      screen.present(heap, base, stride, width, height, rects),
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
    nextInput: () => inputs.shift(),
    ended(code, rows, latestMs) {
      console.log('zanfir: the demo ended (exit code ' + code + '); sound underruns: ' +
                  sound.underruns + '; row callbacks: ' + rows + ', the latest ' +
                  latestMs.toFixed(1) + ' ms after its row was heard');
      sound.close();
      say('zanfir has ended. Reload the page to watch it again.');
      document.title = 'zanfir: ended';
    },
    captureProgress(virtualMs, endMs) {
      document.getElementById('status').textContent =
        'capturing: ' + (virtualMs / 1000).toFixed(1) + ' / ' + (endMs / 1000).toFixed(1) + ' s';
    },
    captureDone(tracePath, screenPath, code, virtualMs, wallMs) {
      const fs = Module.FS;
      document.getElementById('trace').textContent = fs.readFile(tracePath, { encoding: 'utf8' });
      if (screenPath) {
        document.getElementById('screen').src =
          'data:image/png;base64,' + base64(fs.readFile(screenPath));
      }
      const ratio = wallMs > 0 ? virtualMs / wallMs : 0;
      window.zanfirCapture = { code: code, virtualMs: virtualMs, wallMs: wallMs };
      document.getElementById('status').textContent =
        'captured ' + (virtualMs / 1000).toFixed(3) + ' virtual s in ' + (wallMs / 1000).toFixed(3) +
        ' s, ' + ratio.toFixed(1) + 'x real time; exit code ' + code;
      document.title = 'done';
    },
    fail: fail,
  };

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
    if (!capturing) listen();
    const args = [];
    for (const [name, value] of params) args.push(name, value);
    Module.callMain(args);
  }

  start();
})();
