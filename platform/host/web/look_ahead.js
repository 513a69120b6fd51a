// The look-ahead: the live page's module run in a worker as fast as it goes,
// with the viewer's recording, up to a little past the module's end. Its
// checkpoints (the first whole, then the 64 KiB chunks that differ from it)
// and the moments its scenes begin go to the page, which seeks with them.
'use strict';

importScripts('zanfir.js', 'data_files.js');

// How far it looks, and how often it keeps a checkpoint.
const kUntilMs = 150000;
const kEveryMs = 10000;

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

// The 64 KiB chunks of `heap` that differ from `base` (zeros beyond it).
function chunksChanged(heap, base) {
  const words = new Int32Array(heap.buffer, 0, heap.length >> 2);
  const old = new Int32Array(base.buffer, base.byteOffset, base.length >> 2);
  const per = 65536 >> 2;
  const out = [];
  for (let from = 0; from < words.length; from += per) {
    const to = Math.min(words.length, from + per);
    let same = to <= old.length;
    for (let k = from; same && k < to; ++k) same = words[k] === old[k];
    if (!same) out.push({ at: from * 4, data: heap.slice(from * 4, to * 4) });
  }
  return out;
}

async function lookAhead(args) {
  let base = null;
  let nextMs = 0;
  const lines = [];
  const page = {
    clock: {
      paused: false,
      heardMs: () => kUntilMs,
      leadMs: () => 0,
      reached() {},
      stall() {},
    },
    sound: { play() {} },
    recording: {
      add: (ms, line) => lines.push({ ms: ms, line: line }),
      cut() {},
      text: () => '# zanfir recording 1\n' + lines.map((e) => e.line).join(''),
    },
    wantCheckpoint: (ms) => ms >= nextMs && ms <= kUntilMs,
    lookAheadMs: () => -1,
    checkpoints: {
      // It keeps none of its own to go back to.
      latest: () => null,
      take(ms, heap, sp, currData) {
        const m = { kind: 'checkpoint', ms: ms, sp: sp, currData: currData, size: heap.length };
        if (!base) {
          base = heap.slice();
          m.base = base.slice();
          m.chunks = [];
        } else {
          m.chunks = chunksChanged(heap, base);
        }
        nextMs = ms + kEveryMs;
        post(m, (m.base ? [m.base.buffer] : []).concat(m.chunks.map((k) => k.data.buffer)));
        return 0;
      },
    },
    present() {},
    // Reached the end of its look: the run stops here for good.
    wait() {
      post({ kind: 'done' });
    },
    nextInput: () => null,
    nextControl: () => null,
    seeking() {},
    seeked() {},
    forgetAfter() {},
    scene: (index, ms) => post({ kind: 'scene', index: index, ms: ms }),
    opening() {},
    ended() {},
    notice: (text) => console.warn(text),
    fail: (text) => console.warn(text),
  };
  const Module = await createZanfir({ page: page, noInitialRun: true });
  await loadDataFiles(Module);
  Module.callMain(args);
}

self.onmessage = (event) => {
  lookAhead(event.data.args).catch((e) => {
    console.warn('zanfir: the look-ahead stopped: ' + (e && e.message ? e.message : e));
    post({ kind: 'done' });
  });
};
