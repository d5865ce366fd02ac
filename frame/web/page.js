// The page's shell around the core: the address's parameters, a canvas of the
// viewport's device pixels, the clock, visibility, full screen and the wake
// lock. Every colour comes from the core (field/web, palette/web); this script
// only hands it sizes and time and copies what changed to the screen.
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

const kVertexShader = `#version 300 es
void main() {
  // One triangle that covers the viewport.
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;
// texelFetch, so no filtering touches an entry or a colour; rows top first, as
// the core keeps them.
const kPaletteShader = `#version 300 es
precision highp float;
uniform highp usampler2D picture;
uniform highp sampler2D palette;
out vec4 colour;
void main() {
  ivec2 size = textureSize(picture, 0);
  uint entry = texelFetch(picture, ivec2(gl_FragCoord.x, float(size.y) - gl_FragCoord.y), 0).r;
  colour = texelFetch(palette, ivec2(int(entry), 0), 0);
}`;
const kPaletteEntries = 256;  // palette/web/palette.h
const kRecolourBandPixels = 1 << 19;  // recoloured in one task, about 1 ms here

// A view shows the core's picture on the canvas: start(width, height), show()
// of what the last advance changed, showPalette(steps) in palette mode, and
// the largest side it can take.
//
// The 2D canvas takes what changed as a few strips of the spiral. In palette
// mode it must recolour every pixel at each cycling step (about 8 ms at
// 3840 x 2160 here); WebGL looks the entries up as it draws, so a step is a
// 1 KB upload, but a browser that composites without a GPU reads every WebGL
// frame back on the main thread (140 ms and more at that size, measured in
// headless Chromium). So WebGL draws palette mode only where it has hardware.
function HardwareWebGl() {
  const gl = document.createElement('canvas').getContext('webgl2');
  if (!gl) return false;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
}

function MakeGlPaletteView(canvas, core) {
  const gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false, stencil: false});
  if (!gl) return null;
  const program = gl.createProgram();
  const sources = [[gl.VERTEX_SHADER, kVertexShader], [gl.FRAGMENT_SHADER, kPaletteShader]];
  for (const source of sources) {
    const shader = gl.createShader(source[0]);
    gl.shaderSource(shader, source[1]);
    gl.compileShader(shader);
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  gl.bindVertexArray(gl.createVertexArray());
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  // Without mipmaps an integer texture is complete only when nothing filters it.
  function unfiltered() {
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  }
  gl.activeTexture(gl.TEXTURE1);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  unfiltered();
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, kPaletteEntries, 1);
  gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
  gl.activeTexture(gl.TEXTURE0);
  gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
  let picture = null;
  let width = 0;
  let shownSteps = -1;

  function upload(left, top, w, h) {
    gl.texSubImage2D(gl.TEXTURE_2D, 0, left, top, w, h, gl.RED_INTEGER, gl.UNSIGNED_BYTE, HEAPU8,
                     core.pixels() + top * width + left);
  }
  return {
    maxSide: gl.getParameter(gl.MAX_TEXTURE_SIZE),
    start(w, h) {
      if (picture) gl.deleteTexture(picture);
      picture = gl.createTexture();
      width = w;
      gl.bindTexture(gl.TEXTURE_2D, picture);
      unfiltered();
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R8UI, w, h);
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, w);
      upload(0, 0, w, h);
      shownSteps = -1;
    },
    show() {
      const rects = core.changedRects();
      for (let i = 0; i < rects.length; i += 4) upload(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    },
    showPalette(steps) {
      if (steps === shownSteps) return;
      shownSteps = steps;
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kPaletteEntries, 1, gl.RGBA, gl.UNSIGNED_BYTE, HEAPU8,
                       core.shownPalette(steps));
      gl.activeTexture(gl.TEXTURE0);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}

function MakeCanvasView(canvas, core) {
  // Unsynchronised with the page's paint, the browser copies a frame off the
  // main thread (at 3840 x 2160 the longest task falls from about 18 ms to 11
  // here); a torn frame only shows a strip of the spiral late.
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  if (!context) return null;
  let width = 0;
  let height = 0;
  let image = null;
  return {
    maxSide: Infinity,
    start(w, h) {
      width = w;
      height = h;
      image = null;
      context.fillStyle = '#000';
      context.fillRect(0, 0, w, h);
    },
    show() {
      const rects = core.changedRects();
      if (rects.length === 0) return;
      image = ImageAt(image, core.pixels(), width, height);
      for (let i = 0; i < rects.length; i += 4) {
        context.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
    },
    showPalette() {},
  };
}

// The core's RGBA bytes at pointer seen as an image, without a copy: the one
// given, or a new one when the bytes moved, the memory has grown or the size
// is another.
function ImageAt(image, pointer, width, height) {
  if (image && image.data.buffer === HEAPU8.buffer && image.data.byteOffset === pointer &&
      image.width === width && image.height === height) {
    return image;
  }
  return new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4), width, height);
}

// Palette mode without a GPU: every pixel is recoloured at each cycling step
// (about 8 ms at 3840 x 2160 here), band by band in tasks of their own, each
// band handed at once to an offscreen canvas (so the core keeps one band, not
// a second picture); the finished step is drawn
// whole onto the page's canvas in one drawImage, so a step shows whole or not
// at all, and steps that fall due while one is made are skipped. Handed a
// whole frame in one task, a 2D canvas takes 15 ms and more at that size, and
// a canvas kept in step with the paint copies every frame in the paint's
// task; so the page's canvas is unsynchronised (it changes only by whole
// steps), and the steps alternate between two offscreen canvases, since
// writing to the one just drawn from forces a copy of it.
function MakeBandedPaletteView(canvas, core) {
  const shown = canvas.getContext('2d', {alpha: false, desynchronized: true});
  if (!shown) return null;
  const offscreen = [document.createElement('canvas'), document.createElement('canvas')];
  let contexts = [];
  let back = 0;
  let width = 0;
  let height = 0;
  let image = null;
  let wantedSteps = -1;
  let nextRow = 0;        // of the recolouring under way
  const recolour = new MessageChannel();
  recolour.port1.onmessage = () => {
    if (nextRow >= height) return;  // started over since
    const rows = Math.min(Math.max(1, Math.floor(kRecolourBandPixels / width)), height - nextRow);
    const picture = core.colourThroughPalette(wantedSteps, nextRow, rows);
    if (!picture) {
      nextRow = height;  // no memory for it: tried again at the next step
      return;
    }
    image = ImageAt(image, picture, width, rows);
    contexts[back].putImageData(image, 0, nextRow);
    nextRow += rows;
    if (nextRow < height) {
      recolour.port2.postMessage(null);
    } else {
      shown.drawImage(offscreen[back], 0, 0);
      back = 1 - back;
    }
  };
  return {
    maxSide: Infinity,
    start(w, h) {
      width = w;
      height = h;
      contexts = offscreen.map((c) => {
        c.width = w;
        c.height = h;
        return c.getContext('2d', {alpha: false});
      });
      image = null;
      wantedSteps = -1;
      nextRow = height;
      shown.fillStyle = '#000';
      shown.fillRect(0, 0, w, h);
    },
    show() {},
    showPalette(steps) {
      if (steps !== wantedSteps && nextRow >= height) {
        wantedSteps = steps;
        nextRow = 0;
        recolour.port2.postMessage(null);
      }
    },
  };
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
      view = paletteMode ? (HardwareWebGl() && MakeGlPaletteView(canvas, core)) || MakeBandedPaletteView(canvas, core)
                         : MakeCanvasView(canvas, core);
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
