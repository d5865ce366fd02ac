// The page's shell around the core: the address's parameters, a canvas of the
// viewport's device pixels, the clock, visibility, full screen and the wake
// lock. Every colour comes from the core, shown by the views of
// field/web/surfaces.js and palette/web/palette.js; this script only hands the
// core sizes and time.
const kMaxSeed = 4294967295;
const kMoveThresholdCssPixels = 4;  // a larger move in full screen leaves it, as a move ends the saver

// The parameters of the address: {seed, paletteMode}, or {error} naming the
// parameter and what it accepts.
function ReadParameters(search) {
  const wanted = 'the page takes seed=N (0 to 4294967295) and palette';
  let seed = null;
  let paletteMode = false;
  const seen = new Set();
  // No destructuring here: this emscripten's JavaScript optimizer drops it.
  for (const pair of new URLSearchParams(search)) {
    const name = pair[0];
    const value = pair[1];
    if (seen.has(name)) return {error: `${name} is given twice; ${wanted}`};
    seen.add(name);
    if (name === 'seed') {
      if (!/^[0-9]+$/.test(value) || Number(value) > kMaxSeed) {
        return {error: `seed must be a whole number from 0 to 4294967295, not "${value}"`};
      }
      seed = Number(value);
    } else if (name === 'palette') {
      if (value !== '') return {error: `palette takes no value, not "${value}"; ${wanted}`};
      paletteMode = true;
    } else {
      return {error: `unknown parameter "${name}": ${wanted}`};
    }
  }
  // Without a seed, the clock's milliseconds, as the saver takes its tick count.
  return {seed: seed === null ? Date.now() % (kMaxSeed + 1) : seed, paletteMode};
}

// The picture's course: started at a size, advanced by the clock while the
// page is visible, the palette cycled in palette mode.
function RunPage(canvas, parameters, core) {
  const paletteMode = parameters.paletteMode;
  let view = null;
  let size = null;        // device pixels, [width, height], once known
  let running = false;    // a picture of the current size is under way
  let lastMs = 0;         // the clock at the last tick
  let carryMs = 0;        // the fraction of a millisecond not yet handed to the core
  let cycleMs = 0;        // visible time since the start, the palette's clock
  let frame = 0;
  let timer = 0;

  function stopClock() {
    if (frame) cancelAnimationFrame(frame);
    if (timer) clearTimeout(timer);
    frame = 0;
    timer = 0;
  }

  // A true-colour pause is one timer to its end; the palette flows on every frame.
  function schedule(waitMs) {
    if (!running || document.hidden) return;
    if (waitMs === 0 || paletteMode) {
      frame = requestAnimationFrame(tick);
    } else {
      timer = setTimeout(() => { timer = 0; tick(performance.now()); }, waitMs);
    }
  }

  function tick(now) {
    frame = 0;
    const elapsed = Math.max(0, now - lastMs);
    lastMs = now;
    carryMs += elapsed;
    const ms = Math.floor(carryMs);
    carryMs -= ms;
    const waitMs = core.advance(ms);
    view.show();
    if (paletteMode) {
      cycleMs += elapsed;
      view.showPalette(core.cyclingSteps(cycleMs));
    }
    schedule(waitMs);
  }

  function start() {
    stopClock();
    running = false;
    if (!size) return;
    const width = size[0];
    const height = size[1];
    canvas.width = width;
    canvas.height = height;
    if (!view) {
      view = paletteMode ? MakePaletteView(canvas, core) : MakeCanvasView(canvas, core);
    }
    // Too large for this browser, or no memory for it: the page stays black.
    if (!view || width > view.maxSide || height > view.maxSide) return;
    if (!core.start(width, height, parameters.seed, paletteMode)) return;
    view.start(width, height);
    running = true;
    carryMs = 0;
    cycleMs = 0;
    lastMs = performance.now();
    tick(lastMs);
  }

  // The canvas's size in device pixels exactly, where the browser says it.
  new ResizeObserver((entries) => {
    const entry = entries[0];
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    const next = box ? [box.inlineSize, box.blockSize]
                     : [Math.round(entry.contentRect.width * devicePixelRatio),
                        Math.round(entry.contentRect.height * devicePixelRatio)];
    if (size && next[0] === size[0] && next[1] === size[1]) return;
    size = next;
    if (core.ready) start();
  }).observe(canvas);

  // Hidden, the page does nothing and its time does not count; shown again,
  // it goes on where it stopped.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      stopClock();
    } else if (running && !frame && !timer) {
      lastMs = performance.now();
      tick(lastMs);
    }
  });

  return {start};
}

// Full screen on a click or the F key, holding the screen awake; in full
// screen any key, press or larger move leaves it, as input ends a saver.
function ActLikeASaver() {
  let lock = null;
  let pointerAt = null;
  let swallowClick = false;
  const fullScreen = () => document.fullscreenElement !== null && document.fullscreenElement !== undefined;

  function holdScreen() {
    if (lock || !navigator.wakeLock) return;
    navigator.wakeLock.request('screen').then((sentinel) => {
      if (fullScreen() && !lock) {
        lock = sentinel;
        lock.addEventListener('release', () => { if (lock === sentinel) lock = null; });
      } else {
        sentinel.release();
      }
    }, () => {});
  }
  function releaseScreen() {
    if (lock) lock.release().catch(() => {});
    lock = null;
  }
  function enter() {
    const root = document.documentElement;
    if (fullScreen() || !root.requestFullscreen) return;
    root.requestFullscreen().catch(() => {});
  }
  function leave() {
    releaseScreen();
    if (fullScreen()) document.exitFullscreen().catch(() => {});
  }

  document.addEventListener('fullscreenchange', () => {
    pointerAt = null;
    if (fullScreen()) holdScreen(); else releaseScreen();
  });
  // The system lets the lock go while the page is hidden.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && fullScreen()) holdScreen();
  });
  document.addEventListener('click', () => {
    if (swallowClick) swallowClick = false; else enter();
  });
  document.addEventListener('pointerdown', () => {
    if (!fullScreen()) return;
    swallowClick = true;  // the click this press ends must not enter again
    leave();
  });
  document.addEventListener('keydown', (event) => {
    if (fullScreen()) {
      leave();
    } else if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.altKey && !event.metaKey) {
      enter();
    }
  });
  document.addEventListener('pointermove', (event) => {
    if (!fullScreen()) return;
    if (pointerAt === null) {
      pointerAt = [event.screenX, event.screenY];
      return;
    }
    const moved = Math.abs(event.screenX - pointerAt[0]) + Math.abs(event.screenY - pointerAt[1]);
    if (moved > kMoveThresholdCssPixels) leave();
  });
}

function ShowError(text) {
  document.querySelector('canvas').remove();
  const line = document.createElement('p');
  line.textContent = text;
  document.body.append(line);
}

(function () {
  const parameters = ReadParameters(location.search);
  if (parameters.error) {
    document.addEventListener('DOMContentLoaded', () => ShowError(parameters.error));
    return;
  }
  document.title = `Fenwarth \u2014 seed ${parameters.seed}`;
  const core = {ready: false};
  let page = null;
  document.addEventListener('DOMContentLoaded', () => {
    page = RunPage(document.querySelector('canvas'), parameters, core);
    ActLikeASaver();
  });
  Module.onRuntimeInitialized = () => {
    Object.assign(core, {
      ready: true,
      start: (w, h, seed, palette) => Module._FenwarthStartPictures(w, h, seed, palette),
      advance: (ms) => Module._FenwarthAdvance(ms) >>> 0,
      pixels: () => Module._FenwarthPixels(),
      changedRects: () => new Int32Array(HEAPU8.buffer, Module._FenwarthChangedRects(),
                                         4 * Module._FenwarthChangedCount()),
      shownPalette: (steps) => Module._FenwarthShownPalette(steps),
      cyclingSteps: (ms) => Module._FenwarthCyclingSteps(ms) >>> 0,
      colourThroughPalette: (steps, top, rows) => Module._FenwarthColourThroughPalette(steps, top, rows),
    });
    if (page) page.start();
  };
})();
