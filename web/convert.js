// Models made into objects in the page: an OBJ, STL, PLY, glTF or GLB file dropped on the page (or
// chosen) is converted by `v10tool convert`'s own code compiled to WebAssembly (converter.wasm),
// in a worker of its own (convert-worker.js), within the native tool's bounds: the instance's
// memory cannot grow past them, and the worker is ended when its time is up. The report, or the
// one line that refuses the model, is shown under the console, as the native tool writes it; the
// object can be saved. The page loads this module, and the converter, only when a model is given.
import { saveFile } from './capture.js';

const style = document.createElement('link');
style.rel = 'stylesheet';
style.href = 'convert.css';
document.head.append(style);

const panel = document.createElement('section');
panel.id = 'conversion';
panel.setAttribute('aria-label', 'Conversion of a model');
panel.hidden = true;
const title = document.createElement('p');
title.id = 'conversion-title';
title.setAttribute('role', 'status');
const report = document.createElement('pre');
report.id = 'conversion-report';
const save = document.createElement('button');
save.id = 'save-object';
save.type = 'button';
save.hidden = true;
panel.append(title, report, save);
document.getElementById('note').after(panel);

let saved = null;  // the last converted object: { name, bytes }
save.addEventListener('click', () => {
  if (saved) saveFile(new Blob([saved.bytes], { type: 'application/octet-stream' }), saved.name);
});

// The converter's module, compiled once, as it arrives where the host serves it as application/wasm.
let program = null;
function compiledConverter() {
  program ??= fetch('converter.wasm').then((response) => {
    if (!response.ok) {
      throw new Error('this page was built without its model converter (converter.wasm: ' + response.status + ')');
    }
    if (WebAssembly.compileStreaming && response.headers.get('Content-Type') === 'application/wasm') {
      return WebAssembly.compileStreaming(response);
    }
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  program.catch(() => { program = null; });  // a later model tries again
  return program;
}

// One worker's answer to `message`: the worker ends when it has answered, or when `timeBound`
// (given by the worker, in ms) is past since its work began, which gives { ending: 'time' }.
function inWorker(message) {
  return new Promise((resolve) => {
    const worker = new Worker('convert-worker.js');
    let stage = 0;
    let timer = null;
    const finish = (answer) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(answer);
    };
    worker.addEventListener('message', ({ data }) => {
      if (data.stage !== undefined && !data.ending) {
        stage = data.stage;
      } else if (data.started) {
        timer = setTimeout(() => finish({ ending: 'time', stage }), data.timeBound);
      } else {
        finish(data);
      }
    });
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      finish({ failed: event.message ?? 'its worker cannot be started' });
    });
    worker.postMessage(message);
  });
}

// The state of the conversion of the model `name`, in the page's data for whoever waits on it.
function show(name, state, heading, text) {
  document.body.dataset.conversion = state;  // 'converting', 'converted', 'refused'
  panel.dataset.model = name;
  panel.hidden = false;
  title.textContent = heading;
  report.textContent = text;
}

// The converter's work on `file`: { name, bytes } of the object, or null when the model was
// refused (the refusal is shown).
async function convertNow(file, name) {
  const output = name.replace(/\.[^.]*$/, '') + '.v10';
  saved = null;
  save.hidden = true;
  show(name, 'converting', 'Converting ' + name + ' \u2026', '');
  let answer;
  try {
    const compiled = await compiledConverter();
    const bytes = new Uint8Array(await file.arrayBuffer());
    answer = await inWorker({ program: compiled, name, bytes, output });
    if (answer.ending) {
      answer = await inWorker({ program: compiled, name, ending: answer.ending, stage: answer.stage,
        crash: answer.crash });
    }
  } catch (error) {
    answer = { failed: error.message };
  }
  if (answer.report !== undefined) {
    show(name, 'converted', 'Converted ' + name + ' into ' + output + ':', answer.report);
    saved = { name: output, bytes: answer.object };
    save.textContent = 'Save ' + output;
    save.hidden = false;
    return saved;
  }
  show(name, 'refused', 'Not converted:', answer.refusal ?? 'The model cannot be converted here: ' + answer.failed);
  return null;
}

// One conversion at a time, in the order the models were given.
let queue = Promise.resolve();
export function convertModel(file, name) {
  const turn = queue.then(() => convertNow(file, name));
  queue = turn.catch(() => {});
  return turn;
}
