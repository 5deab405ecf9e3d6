// The page's converter at work, off the page's thread: one worker for each conversion, as the
// native tool starts one child for each, and ended by the page when its time is up. It is given
// the converter's compiled module (converter.wasm, compiled once by the page) and either a model
// to convert or, after an instance that did not finish, the ending to put in the native tool's
// words. It answers with messages: { stage } as each stage begins, { started, timeBound } when the
// work begins, then one of { report, object }, { refusal } or { ending, stage, crash }.
importScripts('converter.js');

// Thrown from the converter when an allocation is refused: the instance cannot go on.
class OutOfMemory extends Error {}

async function instance(program, onStage) {
  return createConverter({
    instantiateWasm(imports, ready) {
      WebAssembly.instantiate(program, imports).then((made) => ready(made));
      return {};
    },
    conversion: { markStage: onStage, outOfMemory: () => new OutOfMemory('out of memory') },
    print: () => {},
    printErr: () => {},
  });
}

// The model's file in the instance's own directory, under its own name, as the native tool reads
// it from where it lies.
async function convert({ program, name, bytes, output }) {
  let stage = 0;
  const converter = await instance(program, (marked) => {
    stage = marked;
    postMessage({ stage });
  });
  converter.FS.writeFile(name, bytes);
  postMessage({ started: true, timeBound: converter._page_time_bound() });
  try {
    const converted = converter.ccall('page_convert', 'number', ['string', 'string'], [name, output]);
    const text = converter.UTF8ToString(converter._page_text());
    if (!converted) {
      postMessage({ refusal: text });
      return;
    }
    const at = converter._page_object();
    const object = converter.HEAPU8.slice(at, at + converter._page_object_size());
    postMessage({ report: text, object }, [object.buffer]);
  } catch (error) {
    postMessage(error instanceof OutOfMemory
      ? { ending: 'memory', stage }
      : { ending: 'crashed', stage, crash: error instanceof Error ? error.message : String(error) });
  }
}

// The words of an ending, from a fresh instance: the one that ended is in no state to give them.
const endings = { memory: 1, time: 2, crashed: 3 };
async function refuse({ program, name, ending, stage, crash }) {
  const converter = await instance(program, () => {});
  const text = converter.ccall('page_ending_refusal', 'string', ['string', 'number', 'number', 'string'],
    [name, endings[ending], stage, crash ?? '']);
  postMessage({ refusal: text });
}

self.addEventListener('message', ({ data }) => {
  (data.ending ? refuse(data) : convert(data)).catch((error) => postMessage({ failed: String(error) }));
}, { once: true });
