// "Save video": the live page's module run in a worker of its own, in
// virtual time, with the viewer's recording, from one moment to another.
// Its pictures are made as the capture tool's --video makes them (each
// screen pixel scale x scale, a picture only when the screen changed and
// again after a second without one, times from the run's clock), encoded by
// the browser's own encoders and muxed into a file of the origin's private
// file system, written as it comes. The run waits while the encoders are
// behind, so the memory stays that of a few pictures.
'use strict';

importScripts('zanfir.js', 'data_files.js');

const kFrameMs = 20;
const kMaxPictureGapMs = 1000;
const kKeyEveryMs = 2000;
// Pictures the encoder may hold before the run waits for it.
const kMaxQueued = 1;
const kProgressEveryMs = 200;
// Fine enough that text stays sharp (of 0 to 63 for VP9, 0 to 51 for H.264).
const kQuantizer = 16;

function post(message) {
  self.postMessage(message);
}

// The H.264 level that holds pictures this large, this often.
function avcLevel(width, height, perSecond) {
  const blocks = Math.ceil(width / 16) * Math.ceil(height / 16);
  const levels = [[0x1f, 3600, 108000], [0x20, 5120, 216000], [0x28, 8192, 245760],
                  [0x2a, 8704, 522240], [0x32, 22080, 589824], [0x33, 36864, 983040],
                  [0x34, 36864, 2073600], [0x3c, 139264, 4177920]];
  for (const [level, most, rate] of levels) {
    if (blocks <= most && blocks * perSecond <= rate) return level;
  }
  return 0x3c;
}

// H.264 in MP4 where the browser encodes it, else VP9 in WebM; Opus sound.
// A fixed quantiser where the encoder takes one (as the tool's), else a
// bit rate high enough that text and one-pixel lines stay sharp.
// `only` ('avc' or 'vp9') tries that one alone.
async function chooseCodecs(width, height, rate, only) {
  const video = [
    { codec: 'avc1.6400' + avcLevel(width, height, 50).toString(16), avc: { format: 'avc' },
      muxCodec: 'avc', container: 'mp4' },
    { codec: 'vp09.00.40.08', muxCodec: 'vp9', container: 'webm' },
  ].filter((v) => !only || v.muxCodec === only);
  const audio = { codec: 'opus', sampleRate: rate, numberOfChannels: 2, bitrate: 192000 };
  if (!(await AudioEncoder.isConfigSupported(audio)).supported) {
    throw new Error('zanfir: this browser cannot encode Opus sound');
  }
  for (const v of video) {
    for (const mode of ['quantizer', 'variable']) {
      const config = { codec: v.codec, width: width, height: height, bitrateMode: mode,
                       latencyMode: 'quality', framerate: 50 };
      if (v.avc) config.avc = v.avc;
      if (mode !== 'quantizer') config.bitrate = Math.min(60e6, 8 * width * height);
      if ((await VideoEncoder.isConfigSupported(config)).supported) {
        return { video: config, muxCodec: v.muxCodec, container: v.container, audio: audio };
      }
    }
  }
  throw new Error('zanfir: this browser can encode neither H.264 nor VP9 video');
}

// What went wrong, in one line for the viewer.
function failure(e) {
  if (e && e.name === 'QuotaExceededError') return 'zanfir: the video failed: the disk is full';
  const text = e && e.message ? e.message : String(e);
  return text.startsWith('zanfir') ? text : 'zanfir: the video failed: ' + text;
}

// A hash of 32-bit words, the same the page's tests compute natively.
function hashWords(words, h) {
  for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619);
  return h >>> 0;
}

// The output file, written where the muxer says as it says, straight to
// the disk.
async function openFile(name) {
  const root = await navigator.storage.getDirectory();
  const handle = await (await root.getFileHandle(name, { create: true })).createSyncAccessHandle();
  handle.truncate(0);
  const writable = new WritableStream({
    write(chunk) {
      const n = handle.write(chunk.data, { at: chunk.position });
      if (n !== chunk.data.length) throw new DOMException('the disk is full', 'QuotaExceededError');
    },
  });
  return { name: name, handle: handle, writable: writable };
}

async function render(job) {
  const mb = await import('./mediabunny.js');
  const Module = {};
  let failed = false;
  // Stops the encoders and removes what was written of the file.
  async function discard() {
    wake = null;
    for (const e of [encoder, soundEncoder]) {
      if (e && e.state !== 'closed') e.close();
    }
    if (held) held.close();
    held = null;
    if (file) {
      file.handle.close();
      const root = await navigator.storage.getDirectory();
      await root.removeEntry(file.name).catch(() => {});
      file = null;
    }
  }
  const fail = (e) => {
    if (failed || cancelled) return;
    failed = true;
    const text = failure(e);
    discard()
      .catch(() => {})
      .then(() => post({ kind: 'fail', text: text }));
  };

  const from = job.fromMs;
  // Sooner if the demo ends before it.
  let to = job.toMs;
  const scale = job.scale;
  let width = 0, height = 0;  // the screen's
  let kept = null;      // the screen as last sent, as the canvas has it
  let picture = null;   // that screen enlarged
  let held = null;      // the last picture made, not yet encoded: its time is
  let heldMs = 0;       // known only once the next one's is
  let sentMs = -1;
  let keyMs = -kKeyEveryMs;
  let encoder = null, soundEncoder = null, output = null, videoSource = null, audioSource = null;
  let muxing = Promise.resolve();
  let muxQueued = 0;
  let file = null;
  let starting = null;
  let wake = null;
  let reachedMs = from;
  let doneMs = from;
  let lastProgress = 0;
  const started = performance.now();
  const hashes = job.hashes ? { pictures: [], soundFrames: 0, sound: 2166136261 } : null;
  let pictures = 0;
  let pictureHash = 0;

  const busy = () =>
    encoder && (encoder.encodeQueueSize > kMaxQueued || soundEncoder.encodeQueueSize > 8 ||
                muxQueued > 16);
  const maybeWake = () => {
    if (wake && !busy()) {
      const w = wake;
      wake = null;
      w();
    }
  };
  const mux = (source, chunk, meta) => {
    ++muxQueued;
    muxing = muxing
      .then(() => source.add(mb.EncodedPacket.fromEncodedChunk(chunk), meta))
      .then(() => {
        --muxQueued;
        maybeWake();
      });
    muxing.catch(fail);
  };

  async function start(rate) {
    const codecs = await chooseCodecs(width * scale, height * scale, rate, job.codec);
    kept = new Uint32Array(width * height);
    picture = new Uint32Array(width * scale * height * scale);
    if (cancelled) throw new Error('zanfir: cancelled');
    file = await openFile(job.name + '.' + codecs.container);
    output = new mb.Output({
      format: codecs.container === 'mp4' ? new mb.Mp4OutputFormat({ fastStart: false })
                                         : new mb.WebMOutputFormat(),
      target: new mb.StreamTarget(file.writable, { chunked: true, chunkSize: 8 << 20 }),
    });
    videoSource = new mb.EncodedVideoPacketSource(codecs.muxCodec);
    audioSource = new mb.EncodedAudioPacketSource('opus');
    output.addVideoTrack(videoSource, { frameRate: 50 });
    output.addAudioTrack(audioSource);
    await output.start();
    encoder = new VideoEncoder({
      output: (chunk, meta) => {
        doneMs = from + chunk.timestamp / 1000;
        mux(videoSource, chunk, meta);
      },
      error: fail,
    });
    encoder.configure(codecs.video);
    encoder.addEventListener('dequeue', maybeWake);
    soundEncoder = new AudioEncoder({ output: (chunk, meta) => mux(audioSource, chunk, meta), error: fail });
    soundEncoder.configure(codecs.audio);
    soundEncoder.addEventListener('dequeue', maybeWake);
    return codecs;
  }

  // The held picture goes to the encoder, lasting until `untilMs`.
  function encodeHeld(untilMs) {
    if (!held) return;
    const frame = new VideoFrame(held, { timestamp: (heldMs - from) * 1000,
                                         duration: (untilMs - heldMs) * 1000 });
    const key = heldMs - keyMs >= kKeyEveryMs;
    if (key) keyMs = heldMs;
    const options = { keyFrame: key };
    if (job.codecs.video.bitrateMode === 'quantizer') options[job.codecs.muxCodec] = { quantizer: kQuantizer };
    encoder.encode(frame, options);
    frame.close();
    held.close();
    held = null;
  }
  // The picture shown from `ms` on: the screen as last sent, anew or again.
  function send(ms, fresh) {
    // A second picture for the same moment (the whole screen where a
    // stretch begins, then that moment's frame) takes the first's place.
    if (held && heldMs === ms) {
      held.close();
      held = null;
      --pictures;
      if (hashes) hashes.pictures.pop();
    }
    if (fresh || !held) {
      encodeHeld(ms);
      held = new VideoFrame(picture, { format: 'RGBX', codedWidth: width * scale,
                                       codedHeight: height * scale, timestamp: (ms - from) * 1000 });
    } else {
      const again = new VideoFrame(held, { timestamp: (ms - from) * 1000 });
      encodeHeld(ms);
      held = again;
    }
    heldMs = ms;
    sentMs = ms;
    ++pictures;
    if (hashes) {
      if (fresh) pictureHash = hashWords(picture, 2166136261);
      hashes.pictures.push([ms, pictureHash]);
    }
  }
  // What the tool sends between changes: the picture again a second after.
  function keepAlive(beforeMs) {
    while (sentMs >= 0 && sentMs + kMaxPictureGapMs < beforeMs) send(sentMs + kMaxPictureGapMs, false);
  }

  function enlarge(screen, first, end) {
    const w = width * scale;
    for (let y = first; y < end; ++y) {
      let at = y * scale * w;
      const row = y * width;
      for (let x = 0; x < width; ++x) {
        const v = screen[row + x];
        for (let i = 0; i < scale; ++i) picture[at++] = v;
      }
      for (let i = 1; i < scale; ++i) picture.copyWithin((y * scale + i) * w, y * scale * w, (y * scale + 1) * w);
    }
  }

  function present(heap, at, w, h, rects, ms) {
    if (failed || ms < from || ms >= to) return;
    if (w !== width || h !== height) {
      fail(new Error('zanfir: the screen is ' + w + 'x' + h + ', not ' + width + 'x' + height));
      return;
    }
    const screen = new Uint32Array(heap.buffer, at, w * h);
    let first = h, end = 0;
    for (let i = 0; i < rects.length; i += 4) {
      first = Math.min(first, rects[i + 1]);
      end = Math.max(end, rects[i + 3]);
    }
    // As the tool: only rows that differ from the picture sent count.
    const same = (y) => {
      for (let i = y * w, e = i + w; i < e; ++i) if (screen[i] !== kept[i]) return false;
      return true;
    };
    const whole = sentMs < 0;
    if (whole) {
      first = 0;
      end = h;
    } else {
      while (first < end && same(first)) ++first;
      while (end > first && same(end - 1)) --end;
      if (first >= end) return;
    }
    keepAlive(ms);
    kept.set(screen.subarray(first * w, end * w), first * w);
    enlarge(kept, first, end);
    send(ms, true);
  }

  let soundFrom = -1;
  function sound(samples, frames, first, rate) {
    if (failed || !soundEncoder) return;
    if (rate !== job.rate) {
      fail(new Error('zanfir: the sound came at ' + rate + ' Hz, not ' + job.rate));
      return;
    }
    if (soundFrom < 0) soundFrom = Math.floor((from * rate) / 1000);
    const end = Math.floor((to * rate) / 1000);
    if (first + frames > end) frames = end - first;
    if (frames <= 0) return;
    const data = samples.slice(0, 2 * frames);
    if (hashes) {
      hashes.soundFrames += frames;
      const words = new Uint16Array(data.buffer);
      let h = hashes.sound;
      for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619);
      hashes.sound = h >>> 0;
    }
    const audio = new AudioData({ format: 's16', sampleRate: rate, numberOfFrames: frames,
                                  numberOfChannels: 2, timestamp: ((first - soundFrom) * 1e6) / rate,
                                  data: data });
    soundEncoder.encode(audio);
    audio.close();
  }

  async function finish() {
    // The last frame of the stretch; the run gives frames before `to`.
    const lastFrameMs = from + Math.floor((to - from - 1) / kFrameMs) * kFrameMs;
    keepAlive(lastFrameMs + 1);
    if (sentMs >= 0 && lastFrameMs > sentMs) send(lastFrameMs, false);
    encodeHeld(to);
    await encoder.flush();
    await soundEncoder.flush();
    await muxing;
    await output.finalize();
    file.handle.flush();
    const bytes = file.handle.getSize();
    file.handle.close();
    post({ kind: 'done', name: job.name + '.' + job.codecs.container, bytes: bytes,
           codec: job.codecs.video.codec, pictures: pictures, wallMs: performance.now() - started,
           hashes: hashes });
  }

  // Cancelled: the encoders stop, the file goes, the page hears so and
  // ends the worker.
  cancel = async () => {
    cancelled = true;
    failed = true;
    // A file being opened is removed once it is open.
    if (starting) await starting.catch(() => {});
    await discard().catch(() => {});
    post({ kind: 'cancelled' });
  };

  const page = {
    clock: {
      paused: false,
      // As far as the encoders allow.
      heardMs: () => (busy() ? reachedMs : to),
      leadMs: () => 0,
      reached(ms) {
        reachedMs = ms;
        const now = performance.now();
        if (now - lastProgress >= kProgressEveryMs) {
          lastProgress = now;
          post({ kind: 'progress', ms: Math.min(doneMs, ms), fromMs: from, toMs: to });
        }
      },
      stall() {},
    },
    sound: { play: (samples, frames, first, rate) => sound(samples, frames, first, rate) },
    recording: { add() {}, cut() {}, text: () => '# zanfir recording 1\n' },
    wantCheckpoint: () => false,
    lookAheadMs: () => -1,
    checkpoints: { latest: () => null, take: () => 0 },
    present: present,
    wait(ms, wakeUp) {
      if (failed) return;
      if (reachedMs >= to) {
        finish().catch(fail);
        return;
      }
      wake = wakeUp;
      if (!busy()) setTimeout(maybeWake, 0);
    },
    nextInput: () => null,
    nextControl: () => null,
    seeking() {},
    seeked() {},
    forgetAfter() {},
    scene() {},
    opening() {},
    ended() {
      if (failed || reachedMs >= to) return;
      if (reachedMs <= from) {
        fail(new Error('zanfir: the demo had ended by ' + (from / 1000).toFixed(2) + ' s'));
        return;
      }
      to = reachedMs;
      finish().catch(fail);
    },
    notice: (text) => console.warn(text),
    fail: (text) => fail(new Error(text)),
  };
  Module.page = page;
  Module.noInitialRun = true;
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.warn(text);
  Module.onAbort = (what) => fail(new Error('zanfir stopped: ' + what));
  const instance = await createZanfir(Module);
  await loadDataFiles(instance);
  // The encoders need the picture's size and the sound's rate before the
  // run begins: the page's screen, the rate its sound plays at.
  width = job.width;
  height = job.height;
  starting = start(job.rate);
  job.codecs = await starting;
  if (cancelled) return;
  instance.callMain(job.args);
}

// How a render under way is cancelled; before it has made its file,
// nothing is left.
let cancelled = false;
let cancel = async () => {
  cancelled = true;
  post({ kind: 'cancelled' });
};

self.onmessage = (event) => {
  if (event.data.kind === 'cancel') {
    cancel();
    return;
  }
  render(event.data).catch((e) => {
    if (!cancelled) post({ kind: 'fail', text: failure(e) });
  });
};
