// What the page saves of the picture: frames as PNG and clips as MP4 or WebM, each a download
// named as the program names its screenshots (emberglass-NNNN.png, numbered from 0000; clips
// likewise, emberglass-NNNN.mp4 or .webm). The files are made in the page; nothing is sent
// anywhere.
//
// Both come in two shapes: the picture as a monitor showed it, 4:3 by whole rows (the rule of the
// program's --record-stretch), and the VGA's own 16:10 pixels.

const screenWidth = 320;
const screenHeight = 200;

// The next number for each kind of file, as a directory of the program's saves would count.
const savedCounts = new Map();

// `blob` as a download named `name`.
export function saveFile(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function download(blob, extension) {
  const number = savedCounts.get(extension) ?? 0;
  savedCounts.set(extension, number + 1);
  const name = 'emberglass-' + String(number).padStart(4, '0') + '.' + extension;
  saveFile(blob, name);
  return name;
}

// `rgba` (320 x 200, as ImageData keeps it) with every pixel `scale` times as wide. Stretched, it
// is 240 scale rows tall, row r showing VGA row floor(5 r / 6 scale): every 5 VGA rows become
// 6 scale rows, each shown as evenly as whole rows allow; otherwise each row is `scale` rows. No
// pixel is blended, so the colours stay the VGA's.
export function enlarge(rgba, scale, stretched) {
  const width = screenWidth * scale;
  const height = (stretched ? (screenHeight * 6) / 5 : screenHeight) * scale;
  const source = new Uint32Array(rgba.buffer, rgba.byteOffset, screenWidth * screenHeight);
  const pixels = new Uint32Array(width * height);
  let previous = -1;
  for (let row = 0; row < height; row += 1) {
    const vgaRow = stretched ? Math.floor((row * 5) / (6 * scale)) : Math.floor(row / scale);
    const at = row * width;
    if (vgaRow === previous) {
      pixels.copyWithin(at, at - width, at);
      continue;
    }
    const from = vgaRow * screenWidth;
    for (let x = 0; x < width; x += 1) pixels[at + x] = source[from + Math.floor(x / scale)];
    previous = vgaRow;
  }
  return { width, height, rgba: new Uint8ClampedArray(pixels.buffer) };
}

// The shapes a saved picture or clip can have. A frame at 4:3 is three times 320 x 240, as the
// clips are: every VGA pixel a block of 3 x 3 or 3 x 4, crisp wherever it is shown at up to
// 960 x 720, where a 320 x 240 picture would be smoothed by the viewer. A clip keeps blocks in
// the VGA's shape as well, since its colours are shared by 2 x 2 pixels; the VGA's frame is its
// 320 x 200 pixels themselves, as the program dumps them.
export const shapes = {
  monitor: { frame: (rgba) => enlarge(rgba, 3, true), clip: (rgba) => enlarge(rgba, 3, true), clipSize: [960, 720] },
  vga: {
    frame: (rgba) => ({ width: screenWidth, height: screenHeight, rgba }),
    clip: (rgba) => enlarge(rgba, 3, false),
    clipSize: [960, 600],
  },
};

// Saves the picture of `canvas` (320 x 200) in `shape` as the next emberglass-NNNN.png.
export function savePicture(canvas, shape) {
  const shown = canvas.getContext('2d').getImageData(0, 0, screenWidth, screenHeight).data;
  const { width, height, rgba } = shapes[shape].frame(shown);
  const picture = document.createElement('canvas');
  picture.width = width;
  picture.height = height;
  picture.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
  picture.toBlob((blob) => download(blob, 'png'), 'image/png');
}

// The display's refresh: a clip holds each picture 1 / 70 s, as the program's clips do.
const pictureRate = 70;
// A key picture every 2 s, where a player can start when it seeks.
const keyInterval = 2 * pictureRate;
// The encoder may hold this many pictures before the demo waits for it.
const queueAhead = 4;

// The formats a clip can have through the browser's encoders, the first that it can encode at
// the clip's size taken. The rates keep the fire's 3 x 3 blocks sharp: about 0.25 bit a pixel.
const encodedFormats = [
  { codec: 'avc1.640028', track: 'avc', container: 'mp4', type: 'video/mp4', name: 'H.264', extra: { avc: { format: 'avc' } } },
  { codec: 'vp09.00.40.08', track: 'vp9', container: 'webm', type: 'video/webm', name: 'VP9', extra: {} },
];
const bitsPerPixel = 0.15;

async function encodedFormat(width, height) {
  for (const format of encodedFormats) {
    const config = {
      codec: format.codec, width, height, framerate: pictureRate, latencyMode: 'quality',
      bitrate: Math.round(width * height * pictureRate * bitsPerPixel), ...format.extra,
    };
    try {
      if ((await VideoEncoder.isConfigSupported(config)).supported) return { format, config };
    } catch {
      // an encoder this browser does not know
    }
  }
  return null;
}

// A clip encoded picture by picture: each picture the demo makes is one of the clip, stamped by
// its number, so the clip is the same however fast the page runs. The muxer is loaded when the
// first clip begins.
class EncodedClip {
  static async open(width, height) {
    const chosen = await encodedFormat(width, height);
    if (!chosen) throw new Error('this browser can encode neither H.264 nor VP9 at ' + width + ' x ' + height);
    const muxer = await import('./muxer.js');
    return new EncodedClip(muxer, chosen);
  }

  constructor(muxer, { format, config }) {
    this.format = format;
    this.pictures = 0;
    this.failure = null;
    this.target = new muxer.BufferTarget();
    this.output = new muxer.Output({
      format: format.container === 'mp4' ? new muxer.Mp4OutputFormat({ fastStart: 'in-memory' })
        : new muxer.WebMOutputFormat(),
      target: this.target,
    });
    const source = new muxer.EncodedVideoPacketSource(format.track);
    this.output.addVideoTrack(source, { frameRate: pictureRate });
    this.writing = this.output.start();
    this.encoder = new VideoEncoder({
      output: (chunk, metadata) => {
        const packet = muxer.EncodedPacket.fromEncodedChunk(chunk);
        this.writing = this.writing.then(() => source.add(packet, metadata));
      },
      error: (error) => { this.failure = error; },
    });
    this.encoder.configure(config);
  }

  get description() {
    return this.format.name;
  }

  // Picture `this.pictures` of the clip. True when the encoder is behind.
  take({ width, height, rgba }) {
    if (this.failure) return false;
    const start = Math.round((this.pictures * 1e6) / pictureRate);
    const end = Math.round(((this.pictures + 1) * 1e6) / pictureRate);
    const picture = new VideoFrame(rgba, {
      format: 'RGBX', codedWidth: width, codedHeight: height, timestamp: start, duration: end - start,
    });
    this.encoder.encode(picture, { keyFrame: this.pictures % keyInterval === 0 });
    picture.close();
    this.pictures += 1;
    return this.encoder.encodeQueueSize >= queueAhead;
  }

  caughtUp() {
    return new Promise((resolve) => {
      const check = () => {
        if (this.failure || this.encoder.encodeQueueSize < queueAhead / 2) resolve();
        else this.encoder.addEventListener('dequeue', check, { once: true });
      };
      check();
    });
  }

  async finish() {
    if (!this.failure) await this.encoder.flush();
    if (this.encoder.state !== 'closed') this.encoder.close();
    if (this.failure) throw this.failure;
    await this.writing;
    await this.output.finalize();
    return { blob: new Blob([this.target.buffer], { type: this.format.type }), extension: this.format.container };
  }
}

// Where the browser has no WebCodecs: the pictures drawn on a canvas of the clip's size, which a
// MediaRecorder records as it is drawn, so that clip keeps the page's pace.
const recordedTypes = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];
const recordedType = () => typeof MediaRecorder !== 'undefined'
  ? recordedTypes.find((type) => MediaRecorder.isTypeSupported(type)) : undefined;

class RecordedClip {
  static async open(width, height) {
    return new RecordedClip(width, height);
  }

  constructor(width, height) {
    this.pictures = 0;
    this.canvas = document.createElement('canvas');
    this.canvas.width = width;
    this.canvas.height = height;
    this.context = this.canvas.getContext('2d', { alpha: false });
    this.recorder = new MediaRecorder(this.canvas.captureStream(),
      { mimeType: recordedType(), videoBitsPerSecond: Math.round(width * height * pictureRate * bitsPerPixel) });
    this.chunks = [];
    this.recorder.addEventListener('dataavailable', (event) => {
      if (event.data.size > 0) this.chunks.push(event.data);
    });
    // Chunks every second, so that a long clip is not one buffer held to the end.
    this.recorder.start(1000);
  }

  get description() {
    return 'WebM as shown';
  }

  take({ width, height, rgba }) {
    this.context.putImageData(new ImageData(rgba, width, height), 0, 0);
    this.pictures += 1;
    return false;
  }

  caughtUp() {
    return Promise.resolve();
  }

  finish() {
    return new Promise((resolve) => {
      this.recorder.addEventListener('stop', () => {
        for (const track of this.recorder.stream.getTracks()) track.stop();
        resolve({ blob: new Blob(this.chunks, { type: 'video/webm' }), extension: 'webm' });
      });
      this.recorder.stop();
    });
  }
}

const Clip = typeof VideoEncoder !== 'undefined' ? EncodedClip : RecordedClip;

// A clip of the run's pictures from start() to stop(), saved as the next emberglass-NNNN.mp4 (or
// .webm) when it stops. The program hands over each picture it makes while the clip is ready
// (state()), so the clip has every picture once, and none while the picture is held.
export class ClipRecorder {
  // onChange(recording) when recording starts and stops; onReport(text) with what became of it.
  constructor(onChange, onReport) {
    this.onChange = onChange;
    this.onReport = onReport;
    this.shape = null;
    this.opening = null;  // the clip being made ready
    this.clip = null;
  }

  static supported() {
    return typeof VideoEncoder !== 'undefined' || recordedType() !== undefined;
  }

  get recording() {
    return this.opening !== null || this.clip !== null;
  }

  // The pictures the clip has so far.
  get pictures() {
    return this.clip ? this.clip.pictures : 0;
  }

  // For the program: 0 no clip takes pictures, 2 one is ready for its first (the picture shown
  // now), 1 it takes each picture made.
  state() {
    if (!this.clip) return 0;
    return this.clip.pictures === 0 ? 2 : 1;
  }

  // A picture of the screen (320 x 200 RGBA, read at once) showing animated `frame` (0: the
  // fade). True when the program should wait for caughtUp().
  take(rgba, frame) {
    if (!this.clip) return false;
    if (this.clip.pictures === 0) this.firstFrame = frame;
    this.lastFrame = frame;
    return this.clip.take(shapes[this.shape].clip(rgba));
  }

  caughtUp() {
    return this.clip ? this.clip.caughtUp() : Promise.resolve();
  }

  start(shape) {
    if (this.recording) return;
    this.shape = shape;
    const [width, height] = shapes[shape].clipSize;
    this.size = width + ' \u00d7 ' + height;
    const opening = Clip.open(width, height);
    this.opening = opening;
    this.onChange(true);
    this.onReport('Recording\u2026');
    opening.then((clip) => {
      if (this.opening !== opening) {
        clip.finish().catch(() => {});
        return;
      }
      this.opening = null;
      this.clip = clip;
    }, (error) => {
      if (this.opening !== opening) return;
      this.opening = null;
      this.onChange(false);
      this.onReport('The clip cannot be made: ' + error.message);
    });
  }

  stop() {
    if (!this.recording) return;
    const clip = this.clip;
    this.opening = null;
    this.clip = null;
    this.onChange(false);
    if (!clip || clip.pictures === 0) {
      this.onReport('Nothing was recorded.');
      return;
    }
    const pictures = clip.pictures;
    const first = Math.max(this.firstFrame, 1);
    let frames = first === this.lastFrame ? 'frame ' + first : 'frames ' + first + '\u2013' + this.lastFrame;
    if (this.lastFrame === 0) frames = 'the fade-in';
    else if (this.firstFrame === 0) frames = 'the fade-in and ' + frames;
    clip.finish().then(({ blob, extension }) => {
      const name = download(blob, extension);
      this.onReport(`Saved ${name}: ${pictures} pictures (${frames}), ${(pictures / pictureRate).toFixed(2)} s, ` +
        `${this.size}, ${clip.description}.`);
    }, (error) => this.onReport('The clip cannot be made: ' + error.message));
  }
}
