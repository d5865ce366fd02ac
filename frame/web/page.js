// The page's shell around the core: the address's parameters, a canvas of the
// viewport's device pixels, the clock, visibility, full screen and the wake
// lock. Every colour comes from the core, shown by the views of
// field/web/surfaces.js and palette/web/palette.js; this script only hands the
// core sizes and time.
const kMaxSeed = 4294967295;
const kDefaultPace = 900000;      // kPacePixelsPerSecond, field/pace.h
const kMaxPace = 17179869184;     // kMaxPacePixelsPerSecond, 2^34
const kMoveThresholdCssPixels = 4;  // a larger move in full screen leaves it, as a move ends the saver
const kShownValueChars = 64;      // of a refused value, in its line
// With ?background, a new frame at most this often, about 20 a second (every
// third at 60 Hz, with slack for the frames' jitter): a wallpaper host runs the
// page for hours, and a compositor without a GPU redraws the whole canvas at
// every frame (WebKitGTK: docs/page.md), so its cost follows the frames.
const kBackgroundFrameMs = 45;

// A parameter's name or value as typed, its %-escapes decoded; "+" is kept as
// typed (URLSearchParams would make it a space, and "+42" be reported " 42").
function Decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch (error) {
    return text;
  }
}

// A refused value as its line quotes it: at most kShownValueChars of it.
function Quoted(value) {
  return `"${value.length > kShownValueChars ? value.slice(0, kShownValueChars) + '\u2026' : value}"`;
}

// The parameters of the address: {seed, paletteMode, background, pace}, or
// {error} naming the parameter and what it accepts. Names the page does not
// know (fbclid, utm_source, what link shorteners and social sites add) are
// left alone, so a shared link still draws its seed.
function ReadParameters(search) {
  const wanted = 'the page takes seed=N (0 to 4294967295), pace=N (1 to 17179869184), palette and background';
  let seed = null;
  const switches = {palette: false, background: false};
  let pace = kDefaultPace;
  const seen = new Set();
  for (const part of search.replace(/^\?/, '').split('&')) {
    const equals = part.indexOf('=');
    const name = Decoded(equals < 0 ? part : part.slice(0, equals));
    const value = equals < 0 ? '' : Decoded(part.slice(equals + 1));
    if (name !== 'seed' && name !== 'pace' && !(name in switches)) continue;
    if (seen.has(name)) return {error: `${name} is given twice; ${wanted}`};
    seen.add(name);
    if (name === 'seed') {
      if (!/^[0-9]+$/.test(value) || Number(value) > kMaxSeed) {
        return {error: `seed must be a whole number from 0 to 4294967295, not ${Quoted(value)}`};
      }
      seed = Number(value);
    } else if (name === 'pace') {
      if (!/^[0-9]+$/.test(value) || Number(value) < 1 || Number(value) > kMaxPace) {
        return {error: `pace must be a whole number of pixels a second from 1 to 17179869184, not ${Quoted(value)}`};
      }
      pace = Number(value);
    } else {
      const word = value.toLowerCase();
      if (word === '' || word === '1' || word === 'true' || word === 'on') {
        switches[name] = true;
      } else if (word === '0' || word === 'false' || word === 'off') {
        switches[name] = false;
      } else {
        return {error: `${name} takes nothing, 1, true or on, or 0, false or off, not ${Quoted(value)}`};
      }
    }
  }
  // Without a seed, the clock's milliseconds, as the saver takes its tick count.
  return {seed: seed === null ? Date.now() % (kMaxSeed + 1) : seed, paletteMode: switches.palette,
          background: switches.background, pace};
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
    // In the background a frame comes only once kBackgroundFrameMs have passed;
    // the pace is the same, each frame showing more.
    if (parameters.background && now - lastMs < kBackgroundFrameMs) {
      frame = requestAnimationFrame(tick);
      return;
    }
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
    // No canvas context, or no memory for the picture: the page stays black.
    if (!view || !core.start(width, height, parameters.seed, paletteMode, parameters.pace)) return;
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
  document.addEventListener('pointerdown', (event) => {
    if (!fullScreen()) {
      swallowClick = false;  // a press whose click never came (moved off, say) swallows no later one
      return;
    }
    // The click this press ends must not enter again; only the primary
    // button's press ends in a click (the others in auxclick or a menu).
    swallowClick = event.button === 0;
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

// One line in place of the picture (and of an earlier line: a bad parameter's
// where WebAssembly is then refused), the title naming no seed; once the
// document is there.
function ShowError(text) {
  function show() {
    document.title = 'Fenwarth';
    for (const shown of document.querySelectorAll('body > canvas, body > p')) shown.remove();
    const line = document.createElement('p');
    line.textContent = text;
    document.body.append(line);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', show); else show();
}

// Without WebAssembly (turned off, as in Lockdown Mode, or refused by a
// Content-Security-Policy without 'wasm-unsafe-eval') the page says so. Also
// called before any other line of the script has run (scope_start.js).
function NeedsWebAssembly() {
  ShowError('Fenwarth needs WebAssembly, which this browser does not have or does not allow here.');
}

// The smallest module with a SIMD instruction (a function that splats an
// i32 to a v128): an engine that validates it has WebAssembly SIMD.
const kSimdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // types: () -> v128
  0x03, 0x02, 0x01, 0x00,                          // functions: one of type 0
  0x0a, 0x08, 0x01, 0x06, 0x00,                    // code: one body of 6 bytes, no locals
  0x41, 0x00, 0xfd, 0x11, 0x0b,                    // i32.const 0, i32x4.splat, end
]);

// The module's base64 text: the glue's own, built for SIMD, where the engine
// has it, else the one without (kModuleWithoutSimd, cmake/Web.cmake).
function ModuleText() {
  const simd = typeof WebAssembly.validate === 'function' && WebAssembly.validate(kSimdProbe);
  return simd ? wasmBinaryFile.slice(wasmBinaryFile.indexOf(',') + 1) : kModuleWithoutSimd;
}

// The base64 text's bytes.
function DecodedBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

(function () {
  const parameters = ReadParameters(location.search);
  // The glue would fetch its inline module as a data: address, which a strict
  // Content-Security-Policy refuses (connect-src): the page decodes it itself.
  // wasmBinaryFile is the glue's, the module in a data: address (SINGLE_FILE).
  Module.instantiateWasm = (imports, receive) => {
    const bytes = DecodedBase64(ModuleText());
    WebAssembly.instantiate(bytes, imports).then((result) => receive(result.instance), NeedsWebAssembly);
    return {};
  };
  if (parameters.error) {
    ShowError(parameters.error);
    return;
  }
  document.title = `Fenwarth \u2014 seed ${parameters.seed}`;
  const core = {ready: false};
  let page = null;
  document.addEventListener('DOMContentLoaded', () => {
    const canvas = document.querySelector('canvas');
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', `Fenwarth, seed ${parameters.seed}${parameters.paletteMode ? ', palette mode' : ''}`);
    page = RunPage(canvas, parameters, core);
    // In the background the host owns the input: a wallpaper or a web-view
    // saver that ends itself.
    if (!parameters.background) ActLikeASaver();
  });
  Module.onRuntimeInitialized = () => {
    // Module.HEAPU8 is made anew when the memory grows: read at each use.
    Object.assign(core, {
      ready: true,
      heap: () => Module.HEAPU8,
      start: (w, h, seed, palette, pace) => Module._FenwarthStartPictures(w, h, seed, palette, pace),
      advance: (ms) => Module._FenwarthAdvance(ms) >>> 0,
      pixels: () => Module._FenwarthPixels(),
      changedRects: () => new Int32Array(Module.HEAPU8.buffer, Module._FenwarthChangedRects(),
                                         4 * Module._FenwarthChangedCount()),
      shownPalette: (steps) => Module._FenwarthShownPalette(steps),
      cyclingSteps: (ms) => Module._FenwarthCyclingSteps(ms) >>> 0,
      colourThroughPalette: (steps, top, rows) => Module._FenwarthColourThroughPalette(steps, top, rows),
    });
    if (page) page.start();
  };
})();
