// The page's drawing area on the canvas: the core's pixels, shown as they
// change.
//
// A view shows the core's picture on the canvas: start(width, height), show()
// of what the last advance changed, showPalette(steps) in palette mode (the
// palette's views, palette/web/palette.js). The 2D canvas takes what changed
// as a few strips of the spiral.
function MakeCanvasView(canvas, core) {
  // Unsynchronised with the page's paint, the browser copies a frame off the
  // main thread, so the longest task is shorter (docs/page.md); a torn frame only
  // shows a strip of the spiral late.
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  if (!context) return null;
  let width = 0;
  let height = 0;
  let image = null;
  return {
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
      image = ImageAt(image, core.heap().buffer, core.pixels(), width, height);
      for (let i = 0; i < rects.length; i += 4) {
        context.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
    },
    showPalette() {},
  };
}

// The core's RGBA bytes at pointer in its memory's buffer seen as an image,
// without a copy: the one given, or a new one when the bytes moved, the memory
// has grown or the size is another.
function ImageAt(image, buffer, pointer, width, height) {
  if (image && image.data.buffer === buffer && image.data.byteOffset === pointer &&
      image.width === width && image.height === height) {
    return image;
  }
  return new ImageData(new Uint8ClampedArray(buffer, pointer, width * height * 4), width, height);
}
