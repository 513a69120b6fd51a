// The capture page's run, in a worker: nothing else wants the thread, so the
// run goes from start to end without giving way. It takes the page's
// parameters as name, value pairs and posts back its progress, its trace and
// its final screen, or why it failed.
'use strict';

importScripts('zanfir-capture.js', 'data_files.js');

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

async function capture(args) {
  let Module = null;
  let failed = false;
  const fail = (text) => {
    failed = true;
    post({ kind: 'fail', text: text });
  };
  const page = {
    captureProgress: (virtualMs, endMs) => post({ kind: 'progress', virtualMs: virtualMs, endMs: endMs }),
    captureDone(tracePath, screenPath, code, virtualMs, wallMs) {
      const trace = Module.FS.readFile(tracePath, { encoding: 'utf8' });
      const screen = screenPath ? Module.FS.readFile(screenPath) : null;
      post({ kind: 'done', trace: trace, screen: screen, code: code, virtualMs: virtualMs,
             wallMs: wallMs }, screen ? [screen.buffer] : []);
    },
    fail: fail,
  };
  try {
    Module = await createZanfirCapture({
      page: page,
      noInitialRun: true,
      print: (text) => post({ kind: 'log', text: text }),
      printErr: (text) => post({ kind: 'warn', text: text }),
      onAbort: (what) => {
        if (!failed) fail('zanfir stopped: ' + what);
      },
    });
    await loadDataFiles(Module);
    Module.callMain(args);
  } catch (e) {
    // A forced exit after a failure already said why.
    if (!failed) fail(e && e.message ? e.message : String(e));
  }
}

self.onmessage = (event) => capture(event.data.args);
