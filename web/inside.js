// The inside view on the page: an Inside button beside the picture's controls, and a canvas
// beside the picture (below it on a narrow screen) that the program draws its panels on while
// the view is open. The button types the view's key I to the program, as the keyboard would;
// the program owns the view and tells the page when it opens and closes (page.js passes its
// showInside and presentInside calls here).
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

  return {
    show(open) {
      panels.hidden = !open;
      stage.classList.toggle('inside-open', open);
      button.setAttribute('aria-pressed', String(open));
      document.body.dataset.inside = open ? 'open' : 'closed';
    },
    present(rgba, width, height) {
      if (panels.width !== width || panels.height !== height) {
        panels.width = width;
        panels.height = height;
      }
      context.putImageData(new ImageData(rgba, width, height), 0, 0);
    },
  };
})();
