// "Save video", loaded when first pressed: a panel over the control bar,
// in the demo's classic look, to choose the stretch (its ends taken from the
// seek bar, and marked on it) and the scale, with the export's progress,
// time left and cancel. The recording is rendered again in a worker of its
// own (export_worker.js) into a file of the origin's private file system,
// which is then downloaded; the viewer watches on meanwhile.
'use strict';

window.zanfirVideoPanel = function (page) {
  const kTickMs = 20;
  const style = document.createElement('style');
  style.textContent = [
    '#stretch { position: absolute; top: 2px; bottom: 2px; background: #000080; opacity: 0.3; }',
    '#video-panel { position: absolute; right: 0; bottom: 100%; margin: 0 0 2px; padding: 4px 6px;',
    'max-width: 100vw; box-sizing: border-box;',
    'background: #c0c0c0; color: #000; font: 12px/1 sans-serif;',
    'box-shadow: inset -1px -1px #0a0a0a, inset 1px 1px #fff,',
    'inset -2px -2px #808080, inset 2px 2px #dfdfdf; }',
    '#video-panel[hidden] { display: none; }',
    '#video-panel .row { display: flex; flex-wrap: wrap; align-items: center; gap: 4px; margin: 2px; }',
    '#video-panel .field { min-width: 52px; padding: 3px 4px; background: #fff; font: 12px/1 monospace;',
    'box-shadow: inset -1px -1px #fff, inset 1px 1px #808080,',
    'inset -2px -2px #dfdfdf, inset 2px 2px #0a0a0a; }',
    '#video-panel select { font: 12px sans-serif; background: #fff; border-radius: 0; }',
    '#video-bar { position: relative; flex: 1 1 auto; min-width: 120px; height: 16px; background: #fff;',
    'box-shadow: inset -1px -1px #fff, inset 1px 1px #808080,',
    'inset -2px -2px #dfdfdf, inset 2px 2px #0a0a0a; }',
    '#video-fill { position: absolute; left: 2px; top: 2px; bottom: 2px; width: 0; max-width: calc(100% - 4px);',
    'background: #000080; }',
    '#video-status { min-width: 120px; font: 12px/1 monospace; white-space: nowrap; }',
  ].join('\n');
  document.head.appendChild(style);
  const holder = document.createElement('div');
  holder.id = 'video-panel';
  holder.hidden = true;
  holder.innerHTML = [
    '<div class="row">from <span id="video-from" class="field">0:00.00</span>',
    '<button id="video-from-here" title="from the moment on the seek bar">here</button>',
    'to <span id="video-to" class="field">0:00.00</span>',
    '<button id="video-to-here" title="to the moment on the seek bar">here</button>',
    '<label>scale <select id="video-scale"><option>1</option><option selected>2</option>',
    '<option>3</option><option>4</option></select></label>',
    '<button id="video-go">save</button></div>',
    '<div class="row"><div id="video-bar"><div id="video-fill"></div></div>',
    '<span id="video-status"></span></div>',
  ].join(' ');
  page.button.parentNode.appendChild(holder);
  const stretch = document.createElement('div');
  stretch.id = 'stretch';
  stretch.hidden = true;
  page.track.insertBefore(stretch, page.track.firstChild);

  const video = {
    button: page.button,
    panel: document.getElementById('video-panel'),
    from: document.getElementById('video-from'),
    to: document.getElementById('video-to'),
    scale: document.getElementById('video-scale'),
    go: document.getElementById('video-go'),
    fill: document.getElementById('video-fill'),
    status: document.getElementById('video-status'),
    stretch: stretch,
    fromMs: 0,
    toMs: null,
    worker: null,
    job: null,
    // For the tests: how the last export ended.
    result: null,
    toShown() {
      return this.toMs !== null ? this.toMs : Math.max(kTickMs, Math.round(page.heardMs() / kTickMs) * kTickMs);
    },
    show() {
      const to = this.toShown();
      this.from.textContent = page.formatTime(this.fromMs);
      this.to.textContent = page.formatTime(to);
      this.stretch.hidden = this.panel.hidden;
      this.stretch.style.left = (100 * this.fromMs) / page.lengthMs() + '%';
      this.stretch.style.width = (100 * Math.max(0, to - this.fromMs)) / page.lengthMs() + '%';
      this.go.textContent = this.worker ? 'cancel' : 'save';
    },
    here() {
      return Math.round(page.at() / kTickMs) * kTickMs;
    },
    toggle() {
      this.panel.hidden = !this.panel.hidden;
      this.button.classList.toggle('pressed', !this.panel.hidden);
      this.show();
    },
    listen() {
      document.getElementById('video-from-here').addEventListener('click', () => {
        this.fromMs = this.here();
        if (this.toMs !== null && this.toMs <= this.fromMs) this.toMs = null;
        this.show();
      });
      document.getElementById('video-to-here').addEventListener('click', () => {
        this.toMs = this.here();
        if (this.toMs <= this.fromMs) this.fromMs = 0;
        this.show();
      });
      this.go.addEventListener('click', () => (this.worker ? this.cancel('video cancelled') : this.save()));
      window.addEventListener('pagehide', () => this.cancel(null));
    },
    // Files of earlier exports, now downloaded or abandoned, go, but not
    // the one this panel's worker writes.
    clearOld(tries) {
      page.clearSavedVideos(() => (this.job && this.worker ? this.job.name : null), tries);
    },
    save(options) {
      options = options || {};
      if (this.worker) return;
      const from = options.fromMs !== undefined ? options.fromMs : this.fromMs;
      const to = options.toMs !== undefined ? options.toMs : this.toShown();
      if (to <= from) {
        page.notice('zanfir: the video would be empty: choose its end after its start', 5000);
        return;
      }
      const rec = page.link(page.recording());
      if (!rec) return;
      const args = [];
      if (page.screen) args.push('screen', page.screen);
      args.push('rec', rec);
      if (from > 0) args.push('t', (from / 1000).toFixed(3));
      const now = new Date();
      const two = (n) => String(n).padStart(2, '0');
      const name = 'zanfir-' + now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate()) +
                   '-' + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds());
      const screenSize = (page.screen || '1024x768').split('x').map(Number);
      this.job = { name: name, fromMs: from, toMs: to, started: performance.now() };
      this.result = null;
      try {
        this.worker = new Worker('export_worker.js');
      } catch (e) {
        page.notice('zanfir: the video needs a worker (' + e.message + ')');
        return;
      }
      this.worker.onmessage = (event) => this.heard(event.data);
      this.worker.onerror = (e) => {
        e.preventDefault();
        this.failed('zanfir: the video failed: ' + (e.message || 'its worker could not start'));
      };
      this.worker.postMessage({
        args: args, fromMs: from, toMs: to, name: name,
        scale: options.scale || Number(this.scale.value), width: screenSize[0], height: screenSize[1],
        rate: page.rate(), hashes: !!options.hashes, codec: options.codec,
      });
      this.fill.style.width = '0';
      this.status.textContent = 'starting';
      this.panel.hidden = false;
      this.button.classList.add('pressed');
      this.show();
      this.clearOld(1);
    },
    heard(m) {
      if (m.kind === 'progress') {
        const part = Math.min(1, Math.max(0, (m.ms - m.fromMs) / (m.toMs - m.fromMs)));
        const spent = (performance.now() - this.job.started) / 1000;
        const left = part > 0.01 ? Math.round((spent * (1 - part)) / part) : null;
        this.fill.style.width = (100 * part).toFixed(1) + '%';
        this.status.textContent = page.formatTime(m.ms - m.fromMs).replace(/\.\d\d$/, '') + ' of ' +
          page.formatTime(m.toMs - m.fromMs).replace(/\.\d\d$/, '') +
          (left === null ? '' : ', ' + Math.floor(left / 60) + ':' + String(left % 60).padStart(2, '0') + ' left');
      } else if (m.kind === 'done') {
        this.stop();
        this.fill.style.width = '100%';
        this.status.textContent = 'saved ' + m.name + ' (' + (m.bytes / 1e6).toFixed(1) + ' MB)';
        this.result = m;
        this.download(m.name);
      } else if (m.kind === 'fail') {
        this.failed(m.text);
      }
    },
    async download(name) {
      try {
        const root = await navigator.storage.getDirectory();
        const file = await (await root.getFileHandle(name)).getFile();
        // Read from the disk as the browser saves it; the file stays until
        // the next export or the next visit.
        const a = document.createElement('a');
        a.href = URL.createObjectURL(file);
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      } catch (e) {
        this.failed('zanfir: the video could not be downloaded (' + e.message + ')');
      }
    },
    stop() {
      if (this.worker) this.worker.terminate();
      this.worker = null;
      this.show();
    },
    failed(text) {
      const name = this.job && this.job.name;
      this.stop();
      this.status.textContent = 'failed';
      this.result = { kind: 'fail', text: text };
      page.notice(text);
      // What was written of it is of no use: it goes once its worker let go.
      if (name) this.clearOld(20);
    },
    cancel(text) {
      if (!this.worker) return;
      // The worker lets its file go and removes it; one that does not
      // answer is ended, and its file goes once the browser lets it go.
      const worker = this.worker;
      this.worker = null;
      const end = () => {
        clearTimeout(timer);
        worker.terminate();
        this.clearOld(20);
      };
      const timer = setTimeout(end, 3000);
      worker.onmessage = (event) => {
        if (event.data.kind === 'cancelled') end();
      };
      worker.postMessage({ kind: 'cancel' });
      this.show();
      this.status.textContent = 'cancelled';
      this.result = { kind: 'cancelled' };
      if (text) page.notice(text, 5000);
    },
  };
  video.listen();
  return video;
};
