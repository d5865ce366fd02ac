"""The browser page's costs, measured in headless Chromium. Not run by CI.

usage: page_benchmark.py [ROUNDS]   (after the native and the web presets are built)

1. Evaluation: one 1920 x 1080 picture in the page's WebAssembly (its start and
   every pixel's colour, advanced without the pace) against the same source
   built natively (page_evaluation), in pairs, both modes.
   Then the same evaluation by the page's module without SIMD (the one an
   engine without WebAssembly SIMD takes) against its SIMD module, in pairs.
2. Memory: the WebAssembly memory of the page at rest and with a 1920 x 1080
   picture under way, both modes, and the script heap.
3. The page's size, and its two modules'.
4. The longest task of the page's main thread at 3840 x 2160 (1920 x 1080 CSS
   pixels at devicePixelRatio 2) while a picture unrolls, from a trace, and the
   longest call of the page's own script within the tasks.
5. Palette mode's 2D view (WebGL here is software) at 1920 x 1080 and
   3840 x 2160: the processor time of the page's renderer and of the browser's
   GPU process over 10 s from 1 s after the start (picture and pause), where every pixel
   is recoloured at each cycling step.

The page keeps its names off window; a Module defined before it is the one it
takes, so the benchmark defines one to reach the core.
"""
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))
import devtools  # noqa: E402

PAGE = os.path.join(ROOT, "build", "web", "fenwarth.html")
NATIVE = os.path.join(ROOT, "build", "native", "tests", "benchmarks", "page_evaluation")
SEEDS = (1, 5, 42, 1234, 2026, 77, 4242, 31337)
WIDTH, HEIGHT = 1920, 1080
SLICE_MS = 50  # kMaxPaceSliceMs, the longest advance
PACE = 900000  # kPacePixelsPerSecond
# Defined before the page runs, the page's Module; a bad seed leaves the page
# idle with its core loaded, so nothing of its own runs beside a measurement.
MODULE = "window.Module = {};"
IDLE = "?seed=idle"
RECOLOUR_BAND_PIXELS = 1 << 19  # kRecolourBandPixels in palette/web/palette.js

EVALUATE = """(() => {
  const start = performance.now();
  if (!Module._FenwarthStartPictures(%d, %d, %d, %d, %d)) return -1;
  while (Module._FenwarthAdvance(%d) === 0) {}
  return performance.now() - start;
})()"""


def wait_for_runtime(page):
    deadline = time.monotonic() + 30
    while not page.evaluate("typeof Module !== 'undefined' && Module.calledRun === true"):
        if time.monotonic() > deadline:
            raise devtools.DevToolsError("the page's WebAssembly did not start")
        time.sleep(0.05)


def evaluation(rounds):
    print("1. One %d x %d picture's evaluation, one thread each, median of %d paired runs per seed (load %.1f)" % (
        WIDTH, HEIGHT, rounds, os.getloadavg()[0]))
    with devtools.Browser(640, 400) as browser:
        page = browser.open_page("file://%s%s" % (PAGE, IDLE), MODULE)
        wait_for_runtime(page)
        for palette in (False, True):
            mode = "palette" if palette else "truecolour"
            ratios = []
            print("  %s:  seed   native ms   page ms   ratio" % mode)
            for seed in SEEDS:
                native, ours = [], []
                for _ in range(rounds):
                    out = subprocess.run([NATIVE, str(WIDTH), str(HEIGHT), str(seed), mode], check=True,
                                         stdout=subprocess.PIPE, text=True).stdout
                    native.append(float(out))
                    ours.append(page.evaluate(EVALUATE % (WIDTH, HEIGHT, seed, palette, PACE, SLICE_MS), timeout=60))
                ratio = statistics.median(ours) / statistics.median(native)
                ratios.append(ratio)
                print("  %18d   %9.1f   %7.1f   %5.2f" % (seed, statistics.median(native), statistics.median(ours),
                                                        ratio))
            print("  %s: page / native, median over the seeds: %.2f (%.2f to %.2f)" % (
                mode, statistics.median(ratios), min(ratios), max(ratios)))


def without_simd(rounds):
    print("   The module without SIMD against the SIMD module, true colour, median of %d paired runs per seed"
          % rounds)
    with devtools.Browser(640, 400) as browser:
        simd = browser.open_page("file://%s%s" % (PAGE, IDLE), MODULE)
        # An engine without SIMD answers the page's probe so.
        scalar = browser.open_page("file://%s%s" % (PAGE, IDLE), MODULE + "WebAssembly.validate = () => false;")
        for page in (simd, scalar):
            wait_for_runtime(page)
        ratios = []
        for seed in SEEDS:
            times = {simd: [], scalar: []}
            for _ in range(rounds):
                for page in (simd, scalar):
                    times[page].append(page.evaluate(EVALUATE % (WIDTH, HEIGHT, seed, False, PACE, SLICE_MS),
                                                     timeout=60))
            ratios.append(statistics.median(times[scalar]) / statistics.median(times[simd]))
        print("   without SIMD / with: median over the seeds %.2f (%.2f to %.2f)" % (
            statistics.median(ratios), min(ratios), max(ratios)))


def module_sizes():
    without = os.path.join(os.path.dirname(PAGE), "without_simd", "fenwarth_without_simd.wasm")
    print("3. The page: %d bytes; the module without SIMD %d bytes (%d as its base64 text)" % (
        os.path.getsize(PAGE), os.path.getsize(without), (os.path.getsize(without) + 2) // 3 * 4))


def memory():
    print("2. Memory")
    with devtools.Browser(640, 400) as browser:
        page = browser.open_page("file://%s%s" % (PAGE, IDLE), MODULE)
        wait_for_runtime(page)
        rest = page.evaluate("Module.HEAPU8.buffer.byteLength")
        print("  WebAssembly memory at rest: %.1f MiB" % (rest / 2**20))
        for palette in (False, True):
            page.evaluate("Module._FenwarthStartPictures(%d, %d, 1, %d, %d)" % (WIDTH, HEIGHT, palette, PACE))
            if palette:
                # What the 2D canvas adds: a band of the page's size through the palette.
                page.evaluate("Module._FenwarthColourThroughPalette(0, 0, %d)" % (RECOLOUR_BAND_PIXELS // WIDTH))
            grown = page.evaluate("Module.HEAPU8.buffer.byteLength")
            print("  %s: %.1f MiB, %.2f bytes a pixel beyond the memory at rest%s" % (
                "palette" if palette else "true colour", grown / 2**20, (grown - rest) / (WIDTH * HEIGHT),
                " (the 2D canvas's recoloured band included)" if palette else ""))
    for palette in (False, True):
        with devtools.Browser(WIDTH, HEIGHT) as browser:
            page = browser.open_page("file://%s?seed=1%s" % (PAGE, "&palette" if palette else ""), MODULE)
            time.sleep(1)
            heap = page.evaluate("Module.HEAPU8.buffer.byteLength")
            page.send("Performance.enable")
            metrics = {m["name"]: m["value"] for m in page.send("Performance.getMetrics")["metrics"]}
            print("  the page itself at %dx%d, %s: WebAssembly %.1f MiB, script heap %.1f MiB" % (
                WIDTH, HEIGHT, "palette" if palette else "true colour", heap / 2**20,
                metrics["JSHeapUsedSize"] / 2**20))


def trace_page(browser, seconds):
    """The events of a trace of the given length."""
    browser.events.clear()
    browser.send("Tracing.start", {"categories": "toplevel,devtools.timeline,__metadata",
                                   "transferMode": "ReportEvents"})
    time.sleep(seconds)
    browser.send("Tracing.end")
    deadline = time.monotonic() + 60
    while not any(e.get("method") == "Tracing.tracingComplete" for e in browser.events):
        if time.monotonic() > deadline:
            raise devtools.DevToolsError("no end of the trace")
        browser.pump(0.5)
    return [event for e in browser.events if e.get("method") == "Tracing.dataCollected"
            for event in e["params"]["value"]]


def longest_task(runs):
    print("4. The page's main thread at 3840 x 2160 while a picture unrolls: tasks of a 3 s trace, %d runs" % runs)
    print("   (task: all the thread did in one task, the browser's painting included; script: the page's own)")
    for palette in (False, True):
        longest, script, p99, over = [], [], [], []
        for _ in range(runs):
            with devtools.Browser(1920, 1080, scale=2) as browser:
                page = browser.open_page("file://%s?seed=%d%s" % (PAGE, 1 + len(longest),
                                                                  "&palette" if palette else ""))
                size = page.evaluate("(c => [c.width, c.height])(document.querySelector('canvas'))")
                time.sleep(0.5)  # past the start, which clears the picture once
                trace = trace_page(browser, 3)
            # The page's renderer: where its frames run.
            pid = next(e["pid"] for e in trace if e.get("name") == "FunctionCall" and e.get("ph") == "X"
                       and e["args"]["data"].get("functionName") == "tick")
            main = {(e["pid"], e["tid"]) for e in trace if e.get("name") == "thread_name" and e["pid"] == pid
                    and e["args"].get("name") == "CrRendererMain"}
            on_main = [e for e in trace if e.get("ph") == "X" and (e["pid"], e["tid"]) in main]
            tasks = sorted(e["dur"] / 1000 for e in on_main if e["name"] == "ThreadControllerImpl::RunTask")
            calls = sorted(e["dur"] / 1000 for e in on_main if e["name"] == "FunctionCall")
            longest.append(tasks[-1])
            script.append(calls[-1])
            p99.append(tasks[int(len(tasks) * 0.99)])
            over.append(sum(1 for t in tasks if t > 16) / len(tasks) * 100)
        print("  %s, canvas %dx%d: longest task %s ms (median %.1f), 99th percentile %.1f ms, %.1f %% of tasks"
              " over 16 ms; longest script %s ms" % (
                  "palette" if palette else "true colour", size[0], size[1],
                  " ".join("%.1f" % t for t in longest), statistics.median(longest), statistics.median(p99),
                  statistics.median(over), " ".join("%.1f" % t for t in script)))


def processor_times(browser):
    """The processor seconds so far of the renderers and of the GPU process."""
    processes = browser.send("SystemInfo.getProcessInfo")["processInfo"]
    return {kind: sum(p["cpuTime"] for p in processes if p["type"] == kind) for kind in ("renderer", "GPU")}


RECOLOUR_FRAME = """(() => {
  Module._FenwarthStartPictures(%d, %d, 1, 1, %d);
  while (Module._FenwarthAdvance(%d) === 0) {}
  const rows = Math.floor(%d / %d);
  const times = [];
  for (let step = 0; step < 64; ++step) {
    const start = performance.now();
    for (let top = 0; top < %d; top += rows) Module._FenwarthColourThroughPalette(step, top, Math.min(rows, %d - top));
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b)[32];
})()"""


def recolouring(runs, seconds=10):
    with devtools.Browser(640, 400) as browser:
        page = browser.open_page("file://%s%s" % (PAGE, IDLE), MODULE)
        wait_for_runtime(page)
        for scale in (1, 2):
            w, h = WIDTH * scale, HEIGHT * scale
            ms = page.evaluate(RECOLOUR_FRAME % (w, h, PACE, SLICE_MS, RECOLOUR_BAND_PIXELS, w, h, h), timeout=120)
            print("5. The core's recolouring alone, band by band, %d x %d: %.2f ms a step (median of 64), %.1f %% of"
                  " a core at 64 steps a second" % (w, h, ms, ms * 64 / 10))
    print("   Palette mode's 2D view: processor time of the page's renderer and of the GPU process over %d s"
          " from 1 s after the start (%% of one core), %d runs" % (seconds, runs))
    for scale in (1, 2):
        shares = {"renderer": [], "GPU": []}
        for run in range(runs):
            with devtools.Browser(WIDTH, HEIGHT, scale=scale) as browser:
                browser.open_page("file://%s?seed=%d&palette" % (PAGE, 100 + run))
                time.sleep(1)  # past the start
                before = processor_times(browser)
                time.sleep(seconds)
                after = processor_times(browser)
            for kind in shares:
                shares[kind].append((after[kind] - before[kind]) / seconds * 100)
        print("  %d x %d: renderer %s %% (median %.1f), GPU process %s %% (median %.1f)" % (
            WIDTH * scale, HEIGHT * scale, " ".join("%.1f" % v for v in shares["renderer"]),
            statistics.median(shares["renderer"]), " ".join("%.1f" % v for v in shares["GPU"]),
            statistics.median(shares["GPU"])))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for path in (PAGE, NATIVE):
        if not os.path.exists(path):
            sys.exit("page_benchmark.py: %s is missing; build the native and the web presets" % path)
    evaluation(rounds)
    without_simd(rounds)
    memory()
    module_sizes()
    longest_task(rounds)
    recolouring(rounds)


if __name__ == "__main__":
    main()
