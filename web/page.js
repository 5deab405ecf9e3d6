// The page around the demo: its text console and input line, the canvas, and the runs. Each run
// is a fresh instance of the compiled program (the same compiled code, new memory), so it starts
// from power-on whatever the last one left behind; the files of the virtual current directory
// (the shipped ones and the user's own) are written into each new instance before it starts.
// Everything stays in the page: it fetches only its own folder's files and sends nothing.
import { ClipRecorder, savePicture } from './capture.js';
import { canCarryObjects, commandLine, farthestFrame, momentAddress, objectFragment, readAddress } from './moment.js';

const screenWidth = 320;
const screenHeight = 200;

const consoleText = document.getElementById('console');
const lineForm = document.getElementById('line-form');
const lineInput = document.getElementById('line');
const afterRun = document.getElementById('after-run');
const runAgain = document.getElementById('run-again');
const fileInput = document.getElementById('file-input');
const note = document.getElementById('note');
const textScreen = document.getElementById('text-screen');
const pictureScreen = document.getElementById('picture-screen');
const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const holdText = document.getElementById('hold');
const rateText = document.getElementById('rate');
const pauseButton = document.getElementById('pause');
const stepButton = document.getElementById('step');
const backButton = document.getElementById('back');
const momentLink = document.getElementById('moment-link');
const recordButton = document.getElementById('record');
const shapeChoice = document.getElementById('shape');
const clipText = document.getElementById('clip');

// The runs' moment (moment.js): the address's options, as the command line would give them
// (?from=N, ?hold=N, ?fps=N, ?frames=N, ?inside), until Back chooses another. ?object=NAME
// answers the first run's prompt.
let moment = {};
let answer = null;
let pauseAtFirstFrame = false;  // Back from a frame held by P: the next run holds its first frame so

const files = new Map();  // the virtual directory: name -> bytes
const ownFiles = new Set();  // the names in it that the user added (or a link brought): links carry them
let compiled = null;      // the program's WebAssembly.Module, compiled once
let run = null;           // the current run

const isObjectName = (name) => /\.v10$/i.test(name);
const isModelName = (name) => /\.(obj|stl|ply|gltf|glb)$/i.test(name);

function setState(state) {
  document.body.dataset.state = state;  // 'loading', 'prompt', 'running', 'ended'
}

// The demo's text exactly as written; names of files in the directory become buttons that
// answer the prompt (their text is the name, so the console's text is unchanged).
function appendText(text) {
  const pattern = /[^\s]+\.v10/gi;
  let start = 0;
  for (const match of text.matchAll(pattern)) {
    if (!files.has(match[0])) continue;
    consoleText.append(text.slice(start, match.index));
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'object-name';
    button.textContent = match[0];
    button.addEventListener('click', () => submitLine(match[0]));
    consoleText.append(button);
    start = match.index + match[0].length;
  }
  consoleText.append(text.slice(start));
}

function echo(line) {
  const typed = document.createElement('span');
  typed.className = 'typed';
  typed.textContent = line + '\n';
  consoleText.append(typed);
}

// A line for the prompt. After a run has ended it starts the next run, which takes it as its
// answer, as Run again and then typing it would.
function submitLine(line) {
  if (!run) return;
  if (run.ended) {
    answer = line;
    startRun();
    return;
  }
  run.lines.push(line);
}

function showPicture(shown) {
  pictureScreen.hidden = !shown;
  textScreen.hidden = shown;
  if (shown) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, screenWidth, screenHeight);
    canvas.focus();
  } else {
    holdText.textContent = '';
    clip.stop();  // the run's end ends its clip
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  delete document.body.dataset.held;
  showPaused(0);
  setState(shown ? 'running' : run && run.ended ? 'ended' : 'text');
}

// The Pause and Step buttons follow the hold, however it was asked for (P, Pause, the button).
function showPaused(frame) {
  if (frame > 0) document.body.dataset.paused = String(frame);
  else delete document.body.dataset.paused;
  pauseButton.setAttribute('aria-pressed', String(frame > 0));
  stepButton.disabled = frame === 0;
  showBack();
}

// The frame that stands on the screen, held by the address or by P; 0: none.
function standingFrame() {
  return Number(document.body.dataset.paused ?? document.body.dataset.held ?? 0);
}

function showBack() {
  backButton.disabled = standingFrame() <= 1;
}

function endRun(status) {
  run.ended = true;
  showPicture(false);
  document.body.dataset.status = String(status);
  setState('ended');
  afterRun.hidden = false;
  lineInput.placeholder = 'a name starts a new run';
  lineInput.focus();
}

// All at once: on a phone's network each request in turn would cost a round trip.
async function loadShippedFiles() {
  const response = await fetch('files.json');
  if (!response.ok) throw new Error('files.json: ' + response.status);
  const names = await response.json();
  const contents = await Promise.all(names.map(async (name) => {
    const file = await fetch(name);
    if (!file.ok) throw new Error(name + ': ' + file.status);
    return new Uint8Array(await file.arrayBuffer());
  }));
  names.forEach((name, index) => files.set(name, contents[index]));
}

// The program computes its frames in WebAssembly's 128-bit vector lanes. This module of one
// function (i32.const 0, i32x4.splat) validates only where the browser has them.
const vectorLanesProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00,
  0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x0b,
]);

async function compileProgram() {
  if (!WebAssembly.validate(vectorLanesProbe)) {
    throw new Error('this browser has no WebAssembly SIMD, which the demo needs (Chrome and Edge 91, ' +
      'Firefox 89, Safari 16.4 and later have it)');
  }
  const response = await fetch('emberglass.wasm');
  if (!response.ok) throw new Error('emberglass.wasm: ' + response.status);
  // Compiled as it arrives, where the host serves it as application/wasm (as it should).
  if (WebAssembly.compileStreaming && response.headers.get('Content-Type') === 'application/wasm') {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

function startRun() {
  consoleText.textContent = '';
  afterRun.hidden = true;
  lineInput.placeholder = '';
  rateText.textContent = '';
  delete document.body.dataset.rate;
  delete document.body.dataset.status;
  const thisRun = { lines: [], keys: [], ended: false, module: null, object: null, shownFrame: 0, ahead: 0,
    moment };
  run = thisRun;
  momentLink.hidden = true;
  if (pauseAtFirstFrame) thisRun.keys.push({ key: 'Pause', ctrl: false, alt: false });
  pauseAtFirstFrame = false;
  setState('text');
  const page = {
    write: (text) => { if (run === thisRun) appendText(text); },
    takeLine: () => {
      if (run !== thisRun) return false;  // replaced by a new run: this one ends
      if (answer !== null) {
        thisRun.lines.push(answer);
        answer = null;
      }
      if (thisRun.lines.length === 0) {
        setState('prompt');
        return null;
      }
      const line = thisRun.lines.shift();
      if (thisRun.object === null) thisRun.object = line;
      echo(line);
      setState('text');
      return line;
    },
    takeKey: () => (run === thisRun && thisRun.keys.length > 0 ? thisRun.keys.shift() : null),
    showPicture: (shown) => { if (run === thisRun) showPicture(shown); },
    present: (rgba, frame) => {
      if (run !== thisRun) return;
      context.putImageData(new ImageData(rgba, screenWidth, screenHeight), 0, 0);
      thisRun.shownFrame = frame;
      if (thisRun.ahead && frame >= thisRun.ahead) {
        thisRun.ahead = 0;
        holdText.textContent = '';
      }
    },
    // The frames before the first shown one (?from=N) are made unshown, as fast as they can be.
    reportAhead: (made, firstShown) => {
      if (run !== thisRun) return;
      thisRun.ahead = firstShown;
      holdText.textContent = 'Making frames up to ' + firstShown + ' unshown: ' + made + ' made.';
    },
    // The inside view (web/inside.js).
    showInside: (open) => { if (run === thisRun) window.emberglassInside.show(open); },
    presentInside: (rgba, width, height, numbers) => {
      if (run === thisRun) window.emberglassInside.present(rgba, width, height, numbers);
    },
    insideShape: () => window.emberglassInside.shape(),
    // The monitor look (web/look.js), while it is on.
    lookWanted: () => (run === thisRun && monitorLook ? monitorLook.wanted() : null),
    presentLook: (indexes, levels, inputs) => { if (run === thisRun) monitorLook?.present(indexes, levels, inputs); },
    presentLookPixels: (rgba, width, height) => {
      if (run === thisRun) monitorLook?.presentPixels(rgba, width, height);
    },
    // The clip being recorded (web/capture.js) takes each picture the program makes.
    recording: () => (run === thisRun ? clip.state() : 0),
    recordPicture: (rgba, frame) => {
      if (run !== thisRun) return false;
      const behind = clip.take(rgba, frame);
      document.body.dataset.recording = String(clip.pictures);
      return behind;
    },
    recorderCaughtUp: () => clip.caughtUp(),
    reportRate: (framesPerSecond) => {
      if (run !== thisRun) return;
      rateText.textContent = framesPerSecond.toFixed(1) + ' frames per second';
      document.body.dataset.rate = String(framesPerSecond);
    },
    // P held the picture at `frame` (0: it goes on again).
    reportPause: (frame) => {
      if (run !== thisRun) return;
      holdText.textContent = frame > 0
        ? 'Paused at frame ' + frame + ': P or Pause goes on, \u2192, . or Step shows one frame more.' : '';
      showPaused(frame);
    },
    reportHold: (frame) => {
      if (run !== thisRun) return;
      holdText.textContent = frame > 0 ? 'Frame ' + frame + ' is held: press a key or tap the picture to go on.' : '';
      if (frame > 0) document.body.dataset.held = String(frame);
      else delete document.body.dataset.held;
      showBack();
    },
  };
  createEmberglass({
    arguments: commandLine(moment),
    page,
    instantiateWasm(imports, ready) {
      WebAssembly.instantiate(compiled, imports).then((instance) => ready(instance));
      return {};
    },
    preRun: [(module) => {
      for (const [name, bytes] of files) module.FS.writeFile(name, bytes);
    }],
    print: (text) => page.write(text + '\n'),
    printErr: (text) => page.write(text + '\n'),
    onExit: (status) => { if (run === thisRun) endRun(status); },
    onAbort: (what) => {
      if (run !== thisRun) return;
      appendText('\nThe program stopped: ' + what + '\n');
      endRun(-1);
    },
  }).then((module) => { thisRun.module = module; });
}

// A file of the user's: into the virtual directory under its own name; a model is converted
// first (web/convert.js, loaded with the first model) and its object goes in under the model's
// name with .v10. At the prompt (or after a run) a new run starts at once so that the listing
// shows it; during a run it is written into this run's directory too and is listed by the next.
async function addFile(file) {
  let name = file.name.replace(/^.*[\\/]/, '');
  let bytes;
  if (isModelName(name)) {
    const { convertModel } = await import('./convert.js');
    const converted = await convertModel(file, name);
    if (!converted) return;
    ({ name, bytes } = converted);
  } else if (!isObjectName(name)) {
    note.textContent = name + ' is neither a .v10 object nor a model the page converts (OBJ, STL, PLY, glTF, GLB).';
    return;
  }
  files.set(name, bytes ?? new Uint8Array(await file.arrayBuffer()));
  ownFiles.add(name);
  note.textContent = 'Added ' + name + ' (' + files.get(name).length + ' bytes) to the directory.';
  if (run && !run.ended && document.body.dataset.state === 'running') {
    if (run.module) run.module.FS.writeFile(name, files.get(name));
  } else {
    startRun();
  }
}

lineForm.addEventListener('submit', (event) => {
  event.preventDefault();
  submitLine(lineInput.value);
  lineInput.value = '';
});
runAgain.addEventListener('click', () => startRun());
fileInput.addEventListener('change', () => {
  for (const file of fileInput.files) addFile(file);
  fileInput.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  for (const file of event.dataTransfer.files) addFile(file);
});

// A key for the run, by its DOM name, as the display takes it: the display's own keys (P, Pause,
// the right arrow, the period) hold and step, the others reach the emulated keyboard.
function sendKey(key, ctrl = false, alt = false) {
  if (run && !run.ended) run.keys.push({ key, ctrl, alt });
}

// Keys that the PC knew, while the picture has focus; the program turns names into codes.
// The browser keeps its own shortcuts (with Ctrl, Alt or Meta) and keys the PC had no code for,
// and Tab, which moves on to the buttons: a picture that kept it would trap the keyboard there.
const pcKeys = new Set(['Escape', 'Enter', 'Backspace', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
  'Delete', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8',
  'F9', 'F10', 'Pause']);
canvas.addEventListener('keydown', (event) => {
  if (!run || run.ended || event.key === 'Tab') return;
  const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
  // While a frame stands, the left arrow is the page's: the frame before, as Back.
  if (plain && event.key === 'ArrowLeft' && standingFrame() > 0) {
    event.preventDefault();
    goBack();
    return;
  }
  if (plain && (pcKeys.has(event.key) || event.key.length === 1)) event.preventDefault();
  if (event.metaKey) return;
  // The page's own key, as in the window: it never reaches the demo.
  if (plain && (event.key === 'c' || event.key === 'C')) {
    switchLook(!lookChosen());
    return;
  }
  sendKey(event.key, event.ctrlKey, event.altKey);
});
// A tap or a click gives the picture the keys. A phone has no keys to press: there a tap on a
// frame held until a key is that key (a space, which the demo reads and ignores).
canvas.addEventListener('pointerdown', (event) => {
  canvas.focus();
  if (event.pointerType === 'touch' && document.body.dataset.held !== undefined) sendKey(' ');
});

// The buttons under the picture. Pressed with a pointer they give the keys back to the picture;
// from the keyboard the focus stays on the button, so that it can be pressed again.
function onButton(id, action) {
  document.getElementById(id).addEventListener('click', (event) => {
    action();
    if (event.detail > 0 && !pictureScreen.hidden) canvas.focus();
  });
}
// The same keys as on the keyboard, so that the display applies its one rule to both.
onButton('pause', () => sendKey('Pause'));
onButton('step', () => sendKey('ArrowRight'));
onButton('end', () => sendKey('Escape'));

// Its label says what a press does: a toggle's state would be a second way of saying it.
const clip = new ClipRecorder((recording) => {
  recordButton.textContent = recording ? 'Stop and save clip' : 'Record clip';
  if (recording) document.body.dataset.recording = '';
  else delete document.body.dataset.recording;
}, (text) => {
  // Also beside the console, where a run's end leaves the page.
  clipText.textContent = text;
  note.textContent = text;
});
recordButton.hidden = !ClipRecorder.supported();
onButton('record', () => (clip.recording ? clip.stop() : clip.start(shapeChoice.value)));
onButton('fullscreen', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().then(() => canvas.focus()).catch(() => {});
});
onButton('save', () => savePicture(canvas, shapeChoice.value));
onButton('back', () => goBack());
onButton('copy-link', () => copyLink());

// The moment on the screen now: the frame that stands or was last shown, held, as the run's object,
// pace and inside view would show it. During the fade there is no frame to point at: the run's start.
function momentShown() {
  const frame = standingFrame() || run.shownFrame;
  const shown = { object: run.object, inside: document.body.dataset.inside === 'open' };
  if (run.moment.fps !== undefined) shown.fps = run.moment.fps;
  if (frame > 0) {
    shown.from = frame;
    shown.hold = frame;
  }
  return shown;
}

// The file a name typed at the prompt opens: itself, else the one file that has it in other letter
// cases, as the program finds it.
function fileNamed(name) {
  if (files.has(name)) return name;
  const alike = [...files.keys()].filter((each) => each.toLowerCase() === name.toLowerCase());
  return alike.length === 1 ? alike[0] : name;
}

// This page's address for `shown`, with the object's bytes when it is the user's own.
async function addressOf(asked) {
  const shown = { ...asked, object: fileNamed(asked.object) };
  let fragment = '';
  if (ownFiles.has(shown.object)) {
    if (!canCarryObjects()) throw new Error('this browser cannot compress the object for a link (no CompressionStream)');
    fragment = await objectFragment(files.get(shown.object));
  }
  return momentAddress(location.origin + location.pathname, shown, fragment);
}

async function copyLink() {
  if (!run || run.ended || run.object === null) return;
  const shown = momentShown();
  if (shown.from > farthestFrame) {
    note.textContent = clipText.textContent = `Frame ${shown.from} is past frame ${farthestFrame}, the farthest a link reaches.`;
    return;
  }
  let link;
  try {
    link = await addressOf(shown);
  } catch (error) {
    clipText.textContent = note.textContent = 'No link: ' + error.message + '.';
    return;
  }
  const what = shown.from ? 'frame ' + shown.from : 'the run\'s start';
  momentLink.href = link;
  momentLink.textContent = 'Link to ' + what;
  momentLink.hidden = false;
  try {
    await navigator.clipboard.writeText(link);
    clipText.textContent = 'Copied the link to ' + what + '.';
  } catch {
    clipText.textContent = 'The browser did not let the page copy: the link to ' + what + ' is beside this.';
  }
}

// The frame before the one that stands, made again from the start: a new run from it, held the
// same way (by the address's hold, or by P so that the arrows go on stepping).
async function goBack() {
  const frame = standingFrame();
  if (!run || run.ended || frame <= 1) return;
  if (frame - 1 > farthestFrame) {
    note.textContent = holdText.textContent = `Back makes every frame again from the start: frame ${frame - 1} is ` +
      `past frame ${farthestFrame}, the farthest it goes.`;
    return;
  }
  const paused = document.body.dataset.paused !== undefined;
  const next = { ...run.moment, object: run.object, inside: document.body.dataset.inside === 'open', from: frame - 1 };
  if (paused) delete next.hold;
  else next.hold = frame - 1;
  moment = next;
  answer = run.object;
  pauseAtFirstFrame = paused;
  startRun();
  // The address follows, as a link to the frame now held would be.
  try {
    const address = await addressOf({ ...next, hold: frame - 1 });
    if (moment === next) history.replaceState(null, '', address);
  } catch {
    // a browser that cannot carry the object keeps the address it had
  }
}

// The monitor look over the picture (web/look.js), fetched with its shader when it is first
// switched on: by the button, the key C or ?look=crt.
const lookButton = document.getElementById('look');
const lookText = document.getElementById('look-rate');
let monitorLook = null;
let lookLoading = null;
const lookChosen = () => lookButton.getAttribute('aria-pressed') === 'true';
function switchLook(on) {
  lookButton.setAttribute('aria-pressed', String(on));
  lookLoading ??= import('./look.js')
    .then(({ MonitorLook }) => MonitorLook.load(canvas, stage, (text, rate) => {
      lookText.textContent = text;
      if (rate) document.body.dataset.lookRate = String(rate.perSecond);
      else delete document.body.dataset.lookRate;
    }))
    .then((look) => {
      monitorLook = look;
      window.emberglassLook = look;
      return look;
    });
  lookLoading.then((look) => {
    look.setOn(lookChosen());
    if (lookChosen()) document.body.dataset.look = look.gl ? 'webgl2' : 'processor';
    else delete document.body.dataset.look;
  }).catch((error) => {
    note.textContent = 'The monitor look cannot be shown: ' + error.message;
  });
}
onButton('look', () => switchLook(!lookChosen()));
if (new URLSearchParams(location.search).get('look') === 'crt') switchLook(true);

// With an on-screen keyboard the input line stays in sight, above the keyboard.
lineInput.addEventListener('focus', () => setTimeout(() => lineInput.scrollIntoView({ block: 'nearest' }), 300));

// After one visit the page also opens without a network: a worker keeps this build's files. The
// worker of a newer build waits until this page has fetched all it needs (`loaded`), and then
// takes over: the next visit is the new build.
async function keepForOffline(loaded) {
  const registration = await navigator.serviceWorker.register('sw.js');
  await loaded;
  const takeOverWhenInstalled = (worker) => {
    const ask = () => { if (worker.state === 'installed') worker.postMessage('take over'); };
    ask();
    worker.addEventListener('statechange', ask);
  };
  for (const worker of [registration.waiting, registration.installing]) if (worker) takeOverWhenInstalled(worker);
  registration.addEventListener('updatefound', () => takeOverWhenInstalled(registration.installing));
}

// The program is fetched once the page has been painted: on a slow network its quarter of a
// megabyte would otherwise share the line with the page's own first view. A page that is not
// shown is never painted: it waits a second at most.
const painted = new Promise((resolve) => {
  setTimeout(resolve, 1000);
  if (!PerformanceObserver.supportedEntryTypes?.includes('paint')) return;
  new PerformanceObserver((entries, observer) => {
    if (entries.getEntriesByName('first-contentful-paint').length === 0) return;
    observer.disconnect();
    resolve();
  }).observe({ type: 'paint', buffered: true });
});

// The program's JavaScript half, which defines createEmberglass.
function loadProgramCode() {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'emberglass.js';
    script.addEventListener('load', resolve);
    script.addEventListener('error', () => reject(new Error('emberglass.js cannot be loaded')));
    document.head.append(script);
  });
}

setState('loading');
const loaded = painted.then(() => Promise.all([loadShippedFiles(), compileProgram(), loadProgramCode()]));
if ('serviceWorker' in navigator) painted.then(() => keepForOffline(loaded)).catch(() => {});
// The moment the address describes, with an object of its own checked by the program's own
// parser (an instance of the program that runs nothing) before any run is given it. An address
// the page refuses leaves one line, and the page starts as if it had none.
async function takeAddress() {
  const { moment: asked, problem } = await readAddress(location.search, location.hash);
  if (problem) return problem;
  if (asked.bytes) {
    const checker = await createEmberglass({
      noInitialRun: true,
      instantiateWasm(imports, ready) {
        WebAssembly.instantiate(compiled, imports).then((instance) => ready(instance));
        return {};
      },
      print: () => {},
      printErr: () => {},
    });
    const objectProblem = checker.ccall('emberglass_object_problem', 'string', ['array', 'number'],
      [asked.bytes, asked.bytes.length]);
    if (objectProblem) return `The link's object cannot be shown: ${objectProblem}.`;
    files.set(asked.object, asked.bytes);
    ownFiles.add(asked.object);
    delete asked.bytes;
  }
  moment = asked;
  answer = asked.object;
  return null;
}

loaded
  .then(async ([, module]) => {
    compiled = module;
    const problem = await takeAddress();
    startRun();
    if (problem) note.textContent = problem;
  })
  .catch((error) => {
    note.textContent = 'The page cannot start: ' + error.message;
    setState('failed');
  });

