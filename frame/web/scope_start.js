// The page's whole script, emscripten's glue with it, is one function, so no
// name of its own lands on window; a Module defined before it (a benchmark's)
// is taken, as emscripten's pages take one. Without WebAssembly (turned off,
// as in Lockdown Mode) the glue cannot run: the page stops here and says what
// it needs (page.js's NeedsWebAssembly, hoisted).
(function (Module) {
if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
  NeedsWebAssembly();
  return;
}
