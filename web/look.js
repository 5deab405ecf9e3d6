// The monitor look on the page: a canvas laid over the picture, as many pixels as the picture has
// device pixels, that shows the frame as a VGA monitor showed it (the model of
// platform/look/crt_look.h). Through WebGL2 it runs the window's own shader (crt_look.glsl, GLSL
// ES 3.00) over the frame's indexes and the DAC's levels that the program hands over; where the
// browser has no WebGL2 the program paints the look itself, on the processor, and this canvas
// only shows it. The picture underneath stays the VGA's pixels, and keeps the focus and the keys:
// Save, clips and the tests read it as before. The page loads this module when the look is first
// switched on.

// Texture units, as the shader's samplers are given them: the frame, the palette, the stage
// before's result.
const frameUnit = 0;
const paletteUnit = 1;
const sourceUnit = 2;
const bloomWidth = 80;
const bloomHeight = 50;
const stages = { vertex: 0, cells: 1, blur: 2, beam: 3, screen: 4 };
const header = '#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n';

// The program's inputs for the shader, in the order platform/look/crt_look.h gives them.
const inputNames = ['crt_gamma', 'output_gamma', 'dim_width', 'bright_width', 'soft_width', 'bloom', 'sharpness',
  'other_factor', 'lines', 'mask'];

// The look's drawing through WebGL2: null where the browser has none, or where the shader does not
// compile or link (`reason` says why).
function webglLook(canvas, source) {
  const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
    premultipliedAlpha: false });
  if (!gl) return { reason: 'this browser has no WebGL2' };
  const shader = (kind, stage) => {
    const made = gl.createShader(kind);
    gl.shaderSource(made, header + '#define STAGE ' + stage + '\n' + source);
    gl.compileShader(made);
    if (!gl.getShaderParameter(made, gl.COMPILE_STATUS)) {
      throw new Error('the look\'s shader does not compile: ' + (gl.getShaderInfoLog(made) ?? '').split('\n')[0]);
    }
    return made;
  };
  const programs = [];
  let vertices;
  try {
    vertices = shader(gl.VERTEX_SHADER, stages.vertex);
    for (let stage = stages.cells; stage <= stages.screen; stage += 1) {
      const program = gl.createProgram();
      gl.attachShader(program, vertices);
      gl.attachShader(program, shader(gl.FRAGMENT_SHADER, stage));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        throw new Error('the look\'s shader does not link: ' + (gl.getProgramInfoLog(program) ?? '').split('\n')[0]);
      }
      gl.useProgram(program);
      gl.uniform1i(gl.getUniformLocation(program, 'frame'), frameUnit);
      gl.uniform1i(gl.getUniformLocation(program, 'palette'), paletteUnit);
      gl.uniform1i(gl.getUniformLocation(program, 'source'), sourceUnit);
      programs[stage] = program;
    }
  } catch (error) {
    return { reason: error.message };
  }

  // Nearest texels, the edges repeated, as the shader addresses them (texelFetch).
  const texture = (format, width, height, layout) => {
    const made = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, made);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, layout, gl.UNSIGNED_BYTE, null);
    return made;
  };
  const target = (into) => {
    const made = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, made);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, into, 0);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    return made;
  };
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  const frame = texture(gl.R8, 320, 200, gl.RED);
  const palette = texture(gl.RGBA8, 256, 1, gl.RGBA);
  const cells = [texture(gl.RGBA8, bloomWidth, bloomHeight, gl.RGBA), texture(gl.RGBA8, bloomWidth, bloomHeight, gl.RGBA)];
  const cellTargets = cells.map(target);
  let beam = null;
  let beamTarget = null;
  let beamRows = 0;
  const vertexArray = gl.createVertexArray();

  const run = (stage, into, from, width, height) => {
    gl.bindFramebuffer(gl.FRAMEBUFFER, into);
    gl.viewport(0, 0, width, height);
    gl.activeTexture(gl.TEXTURE0 + sourceUnit);
    gl.bindTexture(gl.TEXTURE_2D, from);
    gl.useProgram(programs[stage]);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  };

  // The frame's pictures in the stages of the window's OpenGL look (gl_look.cpp): the bloom
  // cells, blurred across and down, the beam down each VGA column, then the screen.
  function draw(indexes, levels, inputs) {
    const width = canvas.width;
    const height = canvas.height;
    const given = Object.fromEntries(inputNames.map((name, index) => [name, inputs[index]]));
    if (height !== beamRows) {
      if (beam) {
        gl.deleteFramebuffer(beamTarget);
        gl.deleteTexture(beam);
      }
      beam = texture(gl.RGBA8, 320, height, gl.RGBA);
      beamTarget = target(beam);
      beamRows = height;
    }
    gl.bindVertexArray(vertexArray);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.activeTexture(gl.TEXTURE0 + frameUnit);
    gl.bindTexture(gl.TEXTURE_2D, frame);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RED, gl.UNSIGNED_BYTE, indexes);
    gl.activeTexture(gl.TEXTURE0 + paletteUnit);
    gl.bindTexture(gl.TEXTURE_2D, palette);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, levels);
    for (const program of programs.slice(stages.cells)) {
      gl.useProgram(program);
      gl.uniform1f(gl.getUniformLocation(program, 'crt_gamma'), given.crt_gamma);
      gl.uniform1f(gl.getUniformLocation(program, 'output_gamma'), given.output_gamma);
    }

    run(stages.cells, cellTargets[0], null, bloomWidth, bloomHeight);
    const blur = programs[stages.blur];
    gl.useProgram(blur);
    gl.uniform2i(gl.getUniformLocation(blur, 'direction'), 1, 0);
    run(stages.blur, cellTargets[1], cells[0], bloomWidth, bloomHeight);
    gl.uniform2i(gl.getUniformLocation(blur, 'direction'), 0, 1);
    run(stages.blur, cellTargets[0], cells[1], bloomWidth, bloomHeight);

    const beamProgram = programs[stages.beam];
    gl.useProgram(beamProgram);
    gl.uniform1i(gl.getUniformLocation(beamProgram, 'rows'), height);
    gl.uniform1i(gl.getUniformLocation(beamProgram, 'lines'), given.lines);
    for (const name of ['dim_width', 'bright_width', 'soft_width', 'bloom']) {
      gl.uniform1f(gl.getUniformLocation(beamProgram, name), given[name]);
    }
    run(stages.beam, beamTarget, cells[0], 320, height);

    const screen = programs[stages.screen];
    gl.useProgram(screen);
    gl.uniform4i(gl.getUniformLocation(screen, 'picture'), 0, 0, width, height);
    gl.uniform1i(gl.getUniformLocation(screen, 'window_height'), height);
    gl.uniform1f(gl.getUniformLocation(screen, 'sharpness'), given.sharpness);
    gl.uniform1i(gl.getUniformLocation(screen, 'mask'), given.mask);
    gl.uniform1f(gl.getUniformLocation(screen, 'other_factor'), given.other_factor);
    run(stages.screen, null, beam, width, height);
  }

  // What the canvas shows, RGBA from its top row down (WebGL's rows go up).
  function read() {
    const { width, height } = canvas;
    const bottomUp = new Uint8Array(width * height * 4);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      rgba.set(bottomUp.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
    }
    return rgba;
  }

  return { draw, read };
}

// The look over `screen` (the picture's canvas) inside `stage`. `report(text)` is told how the
// look is drawn and, once a second while it is on, how many pictures it drew in that second.
export class MonitorLook {
  static async load(screen, stage, report) {
    const response = await fetch('crt_look.glsl');
    if (!response.ok) throw new Error('crt_look.glsl: ' + response.status);
    return new MonitorLook(screen, stage, await response.text(), report);
  }

  constructor(screen, stage, source, report) {
    this.screen = screen;
    this.stage = stage;
    this.report = report;
    this.on = false;
    this.canvas = document.createElement('canvas');
    this.canvas.id = 'look-picture';
    this.canvas.hidden = true;
    this.canvas.setAttribute('aria-hidden', 'true');  // the picture underneath is the one described
    stage.append(this.canvas);
    const gl = webglLook(this.canvas, source);
    this.gl = gl.draw ? gl : null;
    this.way = this.gl ? 'WebGL2' : 'the processor (' + gl.reason + ')';
    this.context2d = this.gl ? null : this.canvas.getContext('2d', { alpha: false });
    this.last = null;       // the last frame given to draw through WebGL2 (`drawn` once it is)
    this.shown = 0;         // pictures drawn since the look was switched on
    this.drawn = 0;         // pictures drawn since the last report
    this.drawing = 0;       // and the milliseconds spent on them, in this page's own thread
    this.reportedAt = performance.now();
    // The canvas's size in device pixels follows the picture's box, which the page lays out: the
    // browser's device-pixel box where it agrees with the CSS box at devicePixelRatio (an emulated
    // ratio, as headless Chromium's, leaves that box in CSS pixels), else the CSS box at the ratio.
    this.observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const device = entry.devicePixelContentBoxSize?.[0];
      const box = entry.contentBoxSize[0];
      const across = Math.round(box.inlineSize * devicePixelRatio);
      const down = Math.round(box.blockSize * devicePixelRatio);
      const agrees = device && Math.abs(device.inlineSize - across) <= 1 && Math.abs(device.blockSize - down) <= 1;
      this.fit(agrees ? device.inlineSize : across, agrees ? device.blockSize : down);
    });
    try {
      this.observer.observe(screen, { box: 'device-pixel-content-box' });
    } catch {
      this.observer.observe(screen);
    }
    // The picture may move without changing its size (the inside view opened beside it).
    new ResizeObserver(() => this.fit(this.canvas.width, this.canvas.height)).observe(stage);
  }

  // The canvas over the picture's box, `width` x `height` device pixels.
  fit(width, height) {
    if (width > 0 && height > 0 && (width !== this.canvas.width || height !== this.canvas.height)) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const picture = this.screen.getBoundingClientRect();
    const around = this.stage.getBoundingClientRect();
    Object.assign(this.canvas.style, { left: picture.left - around.left + 'px', top: picture.top - around.top + 'px',
      width: picture.width + 'px', height: picture.height + 'px' });
  }

  setOn(on) {
    this.on = on;
    this.canvas.hidden = !on;
    this.last = null;
    if (on) {
      this.fit(this.canvas.width, this.canvas.height);
      this.shown = 0;
      this.drawn = 0;
      this.drawing = 0;
      this.reportedAt = performance.now();
    }
    this.report(on ? `Monitor look through ${this.way}.` : '');
  }

  // What the program asks before each picture: null while the look is off.
  wanted() {
    if (!this.on || this.canvas.width === 0) return null;
    return { width: this.canvas.width, height: this.canvas.height, throughWebGL: this.gl !== null };
  }

  // The program's picture, drawn at the browser's next animation frame: the program presents at
  // its 70 Hz, and WebGL drawing more often than the browser shows would hold the program's
  // thread back until the browser caught up. The program's memory is reused: this is a copy.
  present(indexes, levels, inputs) {
    if (!this.on || !this.gl) return;
    const due = this.last === null || this.last.drawn;
    this.last = [indexes.slice(), levels.slice(), inputs];
    if (!due) return;
    requestAnimationFrame(() => {
      if (!this.on || !this.last) return;
      const started = performance.now();
      this.gl.draw(this.last[0], this.last[1], this.last[2]);
      this.last.drawn = true;
      this.counted(started);
    });
  }

  presentPixels(rgba, width, height) {
    if (!this.on || !this.context2d || width !== this.canvas.width || height !== this.canvas.height) return;
    const started = performance.now();
    this.context2d.putImageData(new ImageData(rgba, width, height), 0, 0);
    this.last = null;
    this.counted(started);
  }

  counted(started) {
    const now = performance.now();
    this.shown += 1;
    this.drawn += 1;
    this.drawing += now - started;
    if (now - this.reportedAt >= 1000) {
      const perSecond = (this.drawn * 1000) / (now - this.reportedAt);
      this.report(`Monitor look through ${this.way}: ${this.canvas.width} \u00d7 ${this.canvas.height}, ` +
        `${perSecond.toFixed(1)} pictures a second, ${(this.drawing / this.drawn).toFixed(2)} ms each in the page.`,
      { perSecond, milliseconds: this.drawing / this.drawn });
      this.drawn = 0;
      this.drawing = 0;
      this.reportedAt = now;
    }
  }

  // The look's picture as the canvas shows it: { width, height, rgba } (RGBA rows from the top).
  read() {
    const { width, height } = this.canvas;
    if (this.gl) {
      if (this.last) this.gl.draw(this.last[0], this.last[1], this.last[2]);
      return { width, height, rgba: this.gl.read() };
    }
    return { width, height, rgba: new Uint8Array(this.context2d.getImageData(0, 0, width, height).data.buffer) };
  }
}
