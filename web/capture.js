// What the page saves of the picture: frames as PNG and clips as WebM, each a download named as
// the program names its screenshots (emberglass-NNNN.png, numbered from 0000; clips likewise,
// emberglass-NNNN.webm). The files are made in the page; nothing is sent anywhere.

const screenWidth = 320;
const screenHeight = 200;

// The next number for each kind of file, as a directory of the program's saves would count.
const savedCounts = new Map();

function download(blob, extension) {
  const number = savedCounts.get(extension) ?? 0;
  savedCounts.set(extension, number + 1);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'emberglass-' + String(number).padStart(4, '0') + '.' + extension;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Saves `picture` (a canvas) as the next emberglass-NNNN.png.
export function savePicture(picture) {
  picture.toBlob((blob) => download(blob, 'png'), 'image/png');
}

// The picture at the 4:3 shape of a monitor by repeated rows, as the program's
// --screenshot-stretch: 320 x 240, row r showing row r * 5 / 6, no pixel blended.
export function stretchedPicture(canvas) {
  const height = screenHeight * 6 / 5;
  const source = canvas.getContext('2d').getImageData(0, 0, screenWidth, screenHeight).data;
  const stretched = new ImageData(screenWidth, height);
  const rowBytes = screenWidth * 4;
  for (let row = 0; row < height; row += 1) {
    const from = Math.floor((row * 5) / 6) * rowBytes;
    stretched.data.set(source.subarray(from, from + rowBytes), row * rowBytes);
  }
  const picture = document.createElement('canvas');
  picture.width = screenWidth;
  picture.height = height;
  picture.getContext('2d').putImageData(stretched, 0, 0);
  return picture;
}

// The codecs a WebM clip can have, the best first; the browser takes the first it can encode.
const clipTypes = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];

// A clip of the canvas as it is shown, from start() to stop(), saved as the next
// emberglass-NNNN.webm when it stops. The canvas gives a picture whenever it is drawn, so the
// clip keeps the page's pace, held pictures included.
export class ClipRecorder {
  constructor(canvas, onChange) {
    this.canvas = canvas;
    this.onChange = onChange;  // called with true when recording starts, false when it stops
    this.recorder = null;
  }

  static supported() {
    return typeof MediaRecorder !== 'undefined' && clipTypes.some((type) => MediaRecorder.isTypeSupported(type));
  }

  get recording() {
    return this.recorder !== null;
  }

  start() {
    if (this.recorder) return;
    const mimeType = clipTypes.find((type) => MediaRecorder.isTypeSupported(type));
    // 320 x 200 of sharp pixels and a flickering fire: a generous rate keeps the blocks crisp.
    const recorder = new MediaRecorder(this.canvas.captureStream(), { mimeType, videoBitsPerSecond: 8000000 });
    const chunks = [];
    recorder.addEventListener('dataavailable', (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    });
    recorder.addEventListener('stop', () => {
      for (const track of recorder.stream.getTracks()) track.stop();
      download(new Blob(chunks, { type: 'video/webm' }), 'webm');
    });
    // Chunks every second, so that a long clip is not one buffer held to the end.
    recorder.start(1000);
    this.recorder = recorder;
    this.onChange(true);
  }

  stop() {
    if (!this.recorder) return;
    this.recorder.stop();
    this.recorder = null;
    this.onChange(false);
  }
}
