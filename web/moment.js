// A moment of a run as an address: which object, the first frame shown, the frame held, the pace
// and the inside view in the query (?object=torus.v10&from=100&hold=250&inside), and an object of
// the user's own, compressed, in the fragment (#v10=…), which browsers never send to a server.
// Knows the address's words and the object's bytes, nothing of the page or the program.

// The farthest a link or Back goes: every frame before it is made again from power-on (some 40 µs
// each in the page, with its turns between them), so frame 1,000,000 is about 40 s away.
export const farthestFrame = 1000000;

// What the loader reads of an object at most (600 vertices, 300 faces of 20 corners): anything
// after it is never read, so a link carries no more.
export const objectBytesRead = 2 + 6 * 600 + 2 + 300 * (4 + 2 * 20);
// Raw deflate falls back to stored blocks, its input as it is behind 5 bytes of header a block,
// and a block ends every 16 K symbols or sooner: the 16,804 bytes come to well within 16,824
// (random ones to 16,814 in Chromium), which base64 writes in 22,432 characters. A longer
// fragment is refused before anything is decoded.
export const largestDeflatedBytes = objectBytesRead + 5 * 4;
export const largestFragmentCharacters = Math.ceil(largestDeflatedBytes / 3) * 4;

const fragmentKey = 'v10=';
// A name the page can keep in its directory: a .v10 name of at most 79 characters (what the
// prompt takes) without a path or control characters.
const keptName = /^[^/\\\u0000-\u001f\u007f]{1,75}\.v10$/i;
export const linkedObjectName = 'linked.v10';

const whole = (text) => /^[0-9]{1,10}$/.test(text);

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}

async function streamedBytes(stream, most) {
  const reader = stream.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > most) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

export const canCarryObjects = () => typeof CompressionStream === 'function';

// The object's bytes for a link's fragment (the part the loader reads).
export async function objectFragment(bytes) {
  const read = bytes.subarray(0, objectBytesRead);
  const deflated = await streamedBytes(new Blob([read]).stream().pipeThrough(new CompressionStream('deflate-raw')),
    largestDeflatedBytes);
  if (!deflated) throw new Error('the object compresses to more than it should');
  return fragmentKey + toBase64Url(deflated);
}

// The object a fragment carries, or why it is refused, in one line. Nothing larger than the
// loader reads is ever inflated: a small fragment that would inflate to much more stops there.
async function objectOfFragment(text) {
  if (text.length > largestFragmentCharacters) {
    return { problem: `its ${text.length} characters are more than the ${largestFragmentCharacters} that the ` +
      `largest object (${objectBytesRead} bytes) takes` };
  }
  const deflated = fromBase64Url(text);
  if (!deflated) return { problem: 'it is not base64url text (A-Z, a-z, 0-9, - and _)' };
  if (typeof DecompressionStream !== 'function') return { problem: 'this browser cannot decompress it' };
  let bytes;
  try {
    bytes = await streamedBytes(new Blob([deflated]).stream().pipeThrough(new DecompressionStream('deflate-raw')),
      objectBytesRead);
  } catch {
    return { problem: 'it does not decompress (it is not raw deflate data, or it is cut short)' };
  }
  if (!bytes) return { problem: `it decompresses to more than the ${objectBytesRead} bytes the largest object has` };
  return { bytes };
}

// The moment the address describes: the program's command line for it, the object to answer
// the prompt with, and an object of the link's own; or, for an address the page will not take,
// why not (one line), with nothing of it taken.
export async function readAddress(search, hash) {
  const parameters = new URLSearchParams(search);
  const moment = { object: parameters.get('object'), inside: parameters.has('inside') };
  for (const name of ['from', 'hold', 'fps', 'frames']) {
    if (parameters.has(name)) moment[name] = parameters.get(name);
  }
  // The program refuses what is no number itself; the page refuses what it would take too long
  // to compute.
  for (const name of ['from', 'hold']) {
    if (moment[name] !== undefined && whole(moment[name]) && Number(moment[name]) > farthestFrame) {
      return { problem: `The address asks for ${name}=${moment[name]}: a link reaches frame ${farthestFrame} at most.` };
    }
  }
  const fragment = hash.replace(/^#/, '');
  if (fragment.startsWith(fragmentKey)) {
    const name = moment.object ?? linkedObjectName;
    if (!keptName.test(name)) {
      return { problem: 'The link\'s object cannot be shown: its name is no plain .v10 file name of at most 79 characters.' };
    }
    const { bytes, problem } = await objectOfFragment(fragment.slice(fragmentKey.length));
    if (problem) return { problem: `The link's object cannot be shown: ${problem}.` };
    moment.object = name;
    moment.bytes = bytes;
  }
  return { moment };
}

// The program's command line for a moment, as the native program takes it.
export function commandLine(moment) {
  const words = [];
  for (const [name, option] of [['from', '--from'], ['hold', '--hold-frame'], ['fps', '--fps'], ['frames', '--frames']]) {
    if (moment[name] !== undefined) words.push(option, String(moment[name]));
  }
  if (moment.inside) words.push('--inside');
  return words;
}

// The address of a moment on this page: `fragment` carries the object's bytes when it is the
// user's own.
export function momentAddress(page, moment, fragment = '') {
  const parameters = new URLSearchParams();
  if (moment.object) parameters.set('object', moment.object);
  for (const name of ['from', 'hold', 'fps', 'frames']) {
    if (moment[name] !== undefined) parameters.set(name, String(moment[name]));
  }
  let query = parameters.toString();
  if (moment.inside) query += (query ? '&' : '') + 'inside';
  return page + (query ? '?' + query : '') + (fragment ? '#' + fragment : '');
}
