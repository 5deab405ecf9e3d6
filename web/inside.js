// The inside view on the page: an Inside button beside the picture's controls, and a canvas
// beside the picture (below it on a narrow or upright screen) that the program draws its panels
// on while the view is open. The button types the view's key I to the program, as the keyboard
// would; the program owns the view and tells the page when it opens and closes (page.js passes
// its showInside, presentInside and insideShape calls here).
//
// Every pixel of the panels is a block of whole device pixels, the largest that fits, so that
// their text is even: beside the picture where that gives text of 10 CSS pixels or more, else
// below it, in the wide shape (584 x 480) where that does, else in the narrow one (320 wide,
// stacked, larger text), which a phone held upright shows at about its CSS pixels: text some
// 15 CSS pixels tall.
'use strict';

window.emberglassInside = (() => {
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const panels = document.createElement('canvas');
  panels.id = 'inside';
  panels.setAttribute('aria-label', 'The inside view: the painter, the fire texture and the frame\'s numbers');
  panels.hidden = true;
  stage.append(panels);
  const context = panels.getContext('2d', { alpha: false });

  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'inside-toggle';
  button.textContent = 'Inside';
  button.setAttribute('aria-pressed', 'false');
  document.querySelector('#picture-screen .controls').append(button);
  button.addEventListener('click', () => {
    screen.dispatchEvent(new KeyboardEvent('keydown', { key: 'i', bubbles: true }));
    screen.focus();
  });

  const wide = { width: 584, height: 480 };
  const narrow = { width: 320 };
  // Text is 10 panel pixels tall in the wide shape, 15 in the narrow one.
  const wideText = 10;

  // Where the panels go at the stage's size now: beside or below, the shape, and the device
  // pixels each panel pixel takes.
  function placing() {
    const ratio = window.devicePixelRatio || 1;
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const across = stage.clientWidth * ratio;
    const down = Math.max(0, window.innerHeight - 7 * rem) * ratio;
    // Beside: the two at one height, the panels at the whole scale below it.
    const besideScale = Math.floor(Math.min(down / wide.height, across / (wide.height * 4 / 3 + wide.width)));
    if (besideScale >= 1 && wideText * besideScale / ratio >= 10) {
      return { beside: true, shape: 'wide', scale: besideScale, ratio };
    }
    const belowScale = Math.floor(across / wide.width);
    if (belowScale >= 1 && wideText * belowScale / ratio >= 10) {
      return { beside: false, shape: 'wide', scale: belowScale, ratio };
    }
    // The narrow column at about one CSS pixel a panel pixel (at least one device pixel).
    const scale = Math.max(1, Math.min(Math.floor(across / narrow.width), Math.round(ratio)));
    return { beside: false, shape: 'narrow', scale, ratio };
  }

  let placed = null;
  // Sizes the picture and the panels for `placed` and the panels' image size.
  function layOut() {
    placed = placing();
    stage.classList.toggle('inside-below', !placed.beside);
    if (panels.hidden) {
      screen.style.width = '';
      return;
    }
    const width = panels.width * placed.scale / placed.ratio;
    const height = panels.height * placed.scale / placed.ratio;
    panels.style.width = width + 'px';
    panels.style.height = height + 'px';
    if (placed.beside) {
      const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      const room = Math.min(stage.clientWidth - width, (window.innerHeight - 7 * rem) * 4 / 3);
      screen.style.width = Math.max(0, Math.floor(room)) + 'px';
    } else {
      screen.style.width = '';
    }
  }
  window.addEventListener('resize', () => { if (!panels.hidden) layOut(); });

  let numbersShownAt = 0;
  return {
    show(open) {
      panels.hidden = !open;
      stage.classList.toggle('inside-open', open);
      button.setAttribute('aria-pressed', String(open));
      document.body.dataset.inside = open ? 'open' : 'closed';
      layOut();
    },
    // What the program draws the panels for: 'wide' or 'narrow'.
    shape() {
      if (!placed) placed = placing();
      return placed.shape;
    },
    present(rgba, width, height, numbers) {
      if (panels.width !== width || panels.height !== height) {
        panels.width = width;
        panels.height = height;
        layOut();
      }
      context.putImageData(new ImageData(rgba, width, height), 0, 0);
      // The numbers for a screen reader, about once a second rather than at every refresh.
      const now = performance.now();
      if (numbers !== undefined && now - numbersShownAt >= 1000) {
        panels.setAttribute('aria-description', numbers);
        numbersShownAt = now;
      }
    },
  };
})();
