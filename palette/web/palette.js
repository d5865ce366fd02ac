// Palette mode's views (shaped as field/web/surfaces.js's): the core's palette
// entries shown through the palette of the cycling steps. WebGL looks each
// entry up in a palette texture as it draws, so a step is a 1 KB upload; but a
// browser that composites without a GPU reads every WebGL frame back on the
// main thread, far too slow at large sizes (docs/page.md), so there the 2D canvas
// shows each step recoloured by the core.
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
const kRecolourBandPixels = 1 << 19;  // a band's recolouring is one short task (docs/page.md)

// Whether WebGL 2 runs on a GPU here, asked of a context of its own. The
// renderer's name tells: Firefox gives it as RENDERER (and warns that the debug
// extension is deprecated), Chromium and WebKit only through that extension
// (WebKit names every renderer "Apple GPU"). Chromium warns of a software
// context that lives on, Firefox of one lost on purpose: so it is lost where
// the extension was asked, and left to the collector elsewhere.
function HardwareWebGl() {
  const gl = document.createElement('canvas').getContext('webgl2');
  if (!gl) return false;
  let renderer = String(gl.getParameter(gl.RENDERER));
  if (renderer === 'WebKit WebGL') {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    if (info) renderer = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  }
  return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
}

// Palette mode's view: WebGL where it has hardware, else the banded 2D canvas.
// WebGL can be lost at any time (a GPU reset, a driver update, too many
// contexts) and cannot hold a picture larger than its textures; then the
// banded view goes on, on a canvas of its own laid over WebGL's (a canvas
// with a WebGL context gives no 2D one), until WebGL is back. Without
// preventDefault on the loss the browser would never restore it.
function MakePaletteView(canvas, core) {
  if (!HardwareWebGl()) return MakeBandedPaletteView(canvas, core);
  const gl = MakeGlPaletteView(canvas, core);
  let width = 0;
  let height = 0;
  let steps = -1;         // the last shown, -1 before any
  let flat = null;        // the banded view's canvas, while WebGL cannot show the picture
  let flatView = null;

  function glFits() {
    return gl.ready() && width <= gl.maxSide() && height <= gl.maxSide();
  }
  function useFlat() {
    if (!flat) {
      flat = document.createElement('canvas');
      flat.setAttribute('aria-hidden', 'true');
      canvas.after(flat);
      flatView = MakeBandedPaletteView(flat, core);
    }
    flat.width = width;
    flat.height = height;
    if (!flatView) return;
    flatView.start(width, height);
    if (steps >= 0) flatView.showPalette(steps);
  }
  function useGl() {
    gl.start(width, height);
    if (steps >= 0) gl.showPalette(steps);
    if (flat) flat.remove();
    flat = null;
    flatView = null;
  }
  function shown() {
    return flat ? flatView : gl;
  }
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    if (width > 0) useFlat();
  });
  canvas.addEventListener('webglcontextrestored', () => {
    gl.prepare();
    if (width > 0 && glFits()) useGl();
  });
  return {
    start(w, h) {
      width = w;
      height = h;
      steps = -1;
      if (glFits()) useGl(); else useFlat();
    },
    show() {
      const view = shown();
      if (view) view.show();
    },
    showPalette(s) {
      steps = s;
      const view = shown();
      if (view) view.showPalette(s);
    },
  };
}

// WebGL 2's view of the picture, its objects made anew by prepare() when the
// context comes back after a loss.
function MakeGlPaletteView(canvas, core) {
  const gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false, stencil: false});
  let ready = false;
  let maxSide = 0;
  let picture = null;
  let width = 0;
  let shownSteps = -1;

  // Without mipmaps an integer texture is complete only when nothing filters it.
  function unfiltered() {
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  }
  function prepare() {
    ready = false;
    picture = null;
    if (!gl || gl.isContextLost()) return;
    const program = gl.createProgram();
    const sources = [[gl.VERTEX_SHADER, kVertexShader], [gl.FRAGMENT_SHADER, kPaletteShader]];
    for (const source of sources) {
      const shader = gl.createShader(source[0]);
      gl.shaderSource(shader, source[1]);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return;
    gl.useProgram(program);
    gl.bindVertexArray(gl.createVertexArray());
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    unfiltered();
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, kPaletteEntries, 1);
    gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
    gl.activeTexture(gl.TEXTURE0);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    maxSide = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    ready = true;
  }
  function upload(left, top, w, h) {
    gl.texSubImage2D(gl.TEXTURE_2D, 0, left, top, w, h, gl.RED_INTEGER, gl.UNSIGNED_BYTE, core.heap(),
                     core.pixels() + top * width + left);
  }
  prepare();
  return {
    prepare,
    ready: () => ready && !gl.isContextLost(),
    maxSide: () => maxSide,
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
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kPaletteEntries, 1, gl.RGBA, gl.UNSIGNED_BYTE, core.heap(),
                       core.shownPalette(steps));
      gl.activeTexture(gl.TEXTURE0);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}

// Palette mode without a GPU: every pixel is recoloured at each cycling step,
// band by band in tasks of their own, each band handed at once to an
// offscreen canvas (so the core keeps one band, not a second picture); the
// finished step is drawn whole onto the page's canvas in one drawImage, so a
// step shows whole or not at all, and steps that fall due while one is made
// are skipped. A whole frame handed over in one task makes a long task, and a
// canvas kept in step with the paint copies every frame in the paint's task
// (docs/page.md); so the page's canvas is unsynchronised (it changes only by whole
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
    image = ImageAt(image, core.heap().buffer, picture, width, rows);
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
    start(w, h) {
      width = w;
      height = h;
      // Read back at every step (drawImage), so kept where the reading is
      // cheap: willReadFrequently, or Chromium warns of repeated readbacks.
      contexts = offscreen.map((c) => {
        c.width = w;
        c.height = h;
        return c.getContext('2d', {alpha: false, willReadFrequently: true});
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
