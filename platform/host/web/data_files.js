// The module's data files for a run, in the page or in a worker: fetched
// from where the page came from (or its service worker) and written into
// the run's own file system under the names the module asks for.
'use strict';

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

async function loadDataFiles(Module) {
  const names = [];
  for (let i = 0; i < Module._zf_data_file_count(); ++i) {
    names.push(Module.UTF8ToString(Module._zf_data_file_name(i)));
  }
  const files = await Promise.all(names.map(fetchBytes));
  names.forEach((name, i) => Module.FS.writeFile(name, files[i]));
}
