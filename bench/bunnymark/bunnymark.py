#!/usr/bin/env python3
"""Runs the bunnymark variants alternately and compares them.

  bunnymark.py headless [--sprites 10000,50000] [--rounds 7]
      frame time of the engine (one batch node) against the minimal raw
      program and the raw program with the engine's GL choices, at each count:
      in each round one process runs the engine and a raw program by turns
      in blocks of frames (the program's --compare), so that they share the
      machine's load, the one made first alternating over the rounds; the
      median of the rounds' ratios is reported. A second comparison gives
      the engine with the 2D projection (which the raw programs' matches)
      over rawfixed: the engine's own share of the frame; a third the engine
      over raw with the sprites kept 2 px inside the edges (--margin 2), where
      the 3D projection's slight magnification no longer takes the sprites
      that stop at the edges past the surface, so that the driver clips
      them.
  bunnymark.py window [--xvfb] [--counts 0,2000,4000,6000,8000] [--rounds 3]
                      [--renderers engine,enginesync,love]
      frame time in an X11 window of the engine (with its default 3D
      projection and, as engine2d, the 2D one), the engine driven from Lua,
      the minimal raw program and LÖVE (when `love` is installed) at each
      count, alternating; a line through the points gives the sprites each
      holds at 60 fps, the empty frame and the slope. The engine's window
      (and the raw program's) hands each frame to a thread of its own that
      shows it once rasterised: its frame time is the throughput of that
      two-stage pipeline, and each frame reaches the window up to one frame
      later than with LÖVE's synchronous present. enginesync is the engine
      with a synchronous present (--synchronous: no pipeline), whose frame
      time is also its latency, as LÖVE's is. --xvfb starts a virtual X
      server for the run.
  bunnymark.py present [--sprites 2000] [--rounds 5]
      the window's two ways to the X server side by side: the engine in a
      window on a virtual X server with shared memory (MIT-SHM) and on one
      without it (a remote display's case: each frame sent through the
      connection), alternating, each round on both; and the engine with a
      synchronous present (--synchronous: no pipeline) on the server without
      shared memory. For each, frames a second until the last measured frame
      has reached the server, the mean frame time, and the measured frames
      that reached the server (counted from the server's damage reports);
      then the frame time without shared memory over that with it (median of
      the rounds' ratios), which should stay within 1.10. Starts its own
      servers.
  bunnymark.py depths [--sprites 2000] [--rounds 5]
      every screen depth side by side with the 24-bit screen: the engine in
      a window on virtual X servers (with MIT-SHM) whose screens are 24, 16,
      30 and 8 bits deep, the last three without Composite (whose 32-bit
      visuals would spare them converting pixels), alternating, each round
      on all; for each, frames a second until the last measured frame has
      reached the server, the mean frame time and the measured frames that
      reached the server; then each depth's frame time over the 24-bit
      one's (median of the rounds' ratios), which should stay within 1.30.
      Starts its own servers.
  bunnymark.py lua [--sprites 10000] [--rounds 7]
      the bunnymark driven from Lua (positions set through the engine's
      script library every frame) against the engine's own: headless frame
      time, and the CPU per sprite before the driver, alternating.
  bunnymark.py cpu [--sprites 10000] [--rounds 7]
      CPU per sprite before the driver (--no-driver runs at 0 and N sprites):
      wall-clock, batched and self-drawn, and for the self-drawn sprites the
      time the driver and rasteriser add per draw call. With valgrind
      installed, also callgrind's instruction counts per sprite (repeatable)
      and, with the rasteriser on the calling thread, per frame of the whole
      process, engine against raw.
  bunnymark.py all [--xvfb]

The program is build/release/bench/bunnymark (--build DIR to change); build
it with `cmake --build build/release --target bunnymark`.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LOVE_GAME = os.path.join(ROOT, "bench", "bunnymark", "love")
FRAME_60 = 1000.0 / 60


def parse_line(text):
    for line in text.splitlines():
        if line.startswith("renderer="):
            return {k: v for k, v in (item.split("=", 1) for item in line.split())}
    raise RuntimeError("no result line in:\n" + text[-2000:])


class Runner:
    def __init__(self, build, env=None, nice=0):
        self.nice = ["nice", "-n", str(nice)] if nice else []
        self.before = None
        self.program = os.path.join(build, "bench", "bunnymark")
        if not os.access(self.program, os.X_OK):
            sys.exit(f"{self.program} is missing: cmake --build {build} --target bunnymark")
        self.env = dict(os.environ, **(env or {}))
        # Where a virtual machine makes TLB misses dear, a renderer whose
        # driver buffers happen to sit on huge pages (placed by chance, or
        # promoted by the kernel) runs up to twice as fast as one on small
        # pages: every program, LÖVE included, asks glibc for huge pages
        # where the kernel gives them on request, so that all are alike.
        self.env.setdefault("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1")

    def run(self, renderer, sprites, frames, warmup, window=False, no_driver=False, prefix=(), extra=()):
        program = self.program
        if renderer == "before":
            program, renderer = self.before, "engine"
        if renderer == "engine2d":
            renderer, extra = "engine", tuple(extra) + ("--projection-2d",)
        if renderer == "enginesync":
            renderer, extra = "engine", tuple(extra) + ("--synchronous",)
        if renderer == "love":
            cmd = ["love", LOVE_GAME, str(sprites), str(frames), str(warmup)]
        else:
            cmd = [program, "--renderer", renderer, "--sprites", str(sprites),
                   "--frames", str(frames), "--warmup", str(warmup)]
            if window:
                cmd.append("--window")
            if no_driver:
                cmd.append("--no-driver")
            cmd += list(extra)
        out = subprocess.run(self.nice + list(prefix) + cmd, env=self.env, capture_output=True, text=True,
                             timeout=900)
        if out.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed:\n{out.stdout[-2000:]}{out.stderr[-2000:]}")
        return parse_line(out.stdout), out


def ms(result, key="mean_ms"):
    return float(result[key])


def spread(values):
    return f"{min(values):.3f}-{max(values):.3f}"


# ---- headless

def compare(runner, names, n, blocks, block_frames, warmup, window=False, extra=()):
    """One process running the renderers by turns (--compare): their result
    lines, and the first's frame time over each other's (median of blocks)."""
    cmd = [runner.program, "--compare", ",".join(names), "--sprites", str(n), "--blocks", str(blocks),
           "--block-frames", str(block_frames), "--warmup", str(warmup)]
    if window:
        cmd.append("--window")
    cmd += list(extra)
    out = subprocess.run(runner.nice + cmd, env=runner.env, capture_output=True, text=True, timeout=1800)
    if out.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed:\n{out.stdout[-2000:]}{out.stderr[-2000:]}")
    results, ratios = {}, {}
    for line in out.stdout.splitlines():
        fields = dict(item.split("=", 1) for item in line.split() if "=" in item)
        if line.startswith("renderer="):
            results[fields["renderer"]] = fields
        elif line.startswith("ratio="):
            ratios[fields["ratio"].split("/", 1)[1]] = float(fields["median"])
    return results, ratios


def pair(runner, other, n, blocks, warmup, reverse, extra=()):
    """The engine and another renderer by turns in one process: their result
    lines and the engine's frame time over the other's. A context made later
    in a process can run a little slower than the first (where its buffers
    land in memory), so the rounds alternate which is made first."""
    names = [other, "engine"] if reverse else ["engine", other]
    results, ratios = compare(runner, names, n, blocks, 10, warmup, extra=extra)
    return results, (1 / ratios["engine"] if reverse else ratios[other])


def headless(runner, counts, rounds, frames, warmup):
    blocks = max(4, frames // 10)
    print(f"## headless, 640 x 960, glFinish each frame; in each of {rounds} runs the engine and each raw "
          f"program take turns in one process (made first by turns over the runs), {blocks} blocks of 10 "
          f"frames each after {warmup} frames of warm-up; ratio = median over the runs of each run's median "
          f"block ratio")
    for n in counts:
        ratios = {"raw": [], "rawfixed": []}
        times = {"engine": [], "raw": [], "rawfixed": []}
        ratios2d, ratios_margin = [], []
        for r in range(rounds):
            reverse = r % 2 == 1
            for other in ratios:
                results, ratio = pair(runner, other, n, blocks, warmup, reverse)
                times["engine"].append(ms(results["engine"]))
                times[other].append(ms(results[other]))
                ratios[other].append(ratio)
            # the engine's own work: its projection made 2D like the raw programs'
            ratios2d.append(pair(runner, "rawfixed", n, blocks, warmup, reverse, extra=["--projection-2d"])[1])
            ratios_margin.append(pair(runner, "raw", n, blocks, warmup, reverse, extra=["--margin", "2"])[1])
        print(f"{n} sprites: frame ms (median of runs) engine {statistics.median(times['engine']):.2f}, "
              f"raw {statistics.median(times['raw']):.2f}, rawfixed {statistics.median(times['rawfixed']):.2f}")
        print(f"  engine / raw      {statistics.median(ratios['raw']):.3f}  (runs {spread(ratios['raw'])})")
        print(f"  engine / rawfixed {statistics.median(ratios['rawfixed']):.3f}  "
              f"(runs {spread(ratios['rawfixed'])})")
        print(f"  engine with the 2D projection / rawfixed {statistics.median(ratios2d):.3f}  "
              f"(runs {spread(ratios2d)})")
        print(f"  engine / raw, sprites 2 px inside the edges {statistics.median(ratios_margin):.3f}  "
              f"(runs {spread(ratios_margin)})")
    sys.stdout.flush()


# ---- window

def fit(points):
    """Least-squares line ms = a + b * n through (n, ms) points."""
    ns = [p[0] for p in points]
    ys = [p[1] for p in points]
    mn, my = statistics.mean(ns), statistics.mean(ys)
    b = sum((x - mn) * (y - my) for x, y in points) / sum((x - mn) ** 2 for x in ns)
    return my - b * mn, b


def window(runner, counts, rounds, frames, warmup, only=None):
    renderers = ["engine", "enginesync", "engine2d", "lua", "raw"] + (["before"] if runner.before else [])
    if shutil.which("love"):
        renderers.append("love")
    else:
        print("(love is not installed: bash tools/install-deps.sh bench)")
    if only:
        renderers = [name for name in renderers if name in only]
        if "engine" not in renderers:
            sys.exit("window: --renderers must name engine, the one the others are compared with")
    print(f"## X11 window, 640 x 960, no vsync, {frames} frames after {warmup} of warm-up; "
          f"{rounds} rounds, the programs in alternating order at each count")
    print("(engine, engine2d, lua and raw present through a two-stage pipeline: their frame time is its "
          "throughput, and each frame reaches the window up to one frame later than with a synchronous present; "
          "enginesync and LÖVE present synchronously: frame time = latency)")
    table = {name: {n: [] for n in counts} for name in renderers}
    for r in range(rounds):
        for n in counts:
            order = renderers if r % 2 == 0 else list(reversed(renderers))
            for name in order:
                table[name][n].append(ms(runner.run(name, n, frames, warmup, window=True)[0]))
    others = [name for name in renderers if name != "engine"]
    print("sprites  " + "  ".join(f"{name:>9}" for name in renderers) + "   (mean frame ms, median of rounds)"
          + "".join(f"  engine/{name} (median of the rounds' ratios)" for name in others))
    for n in counts:
        ratios = ["  %9.3f" % statistics.median(e / o for e, o in zip(table["engine"][n], table[name][n]))
                  for name in others]
        print(f"{n:7d}  " + "  ".join(f"{statistics.median(table[name][n]):9.3f}" for name in renderers)
              + "".join(ratios))
    result = {}
    # a line needs two counts at least
    for name in renderers if len(set(counts)) > 1 else []:
        points = [(n, statistics.median(table[name][n])) for n in counts]
        a, b = fit(points)
        at60 = (FRAME_60 - a) / b if b > 0 else float("inf")
        empty = statistics.median(table[name][counts[0]]) if counts[0] == 0 else a
        result[name] = at60
        print(f"{name}: {at60:.0f} sprites at 60 fps; empty frame {empty:.3f} ms; "
              f"slope {b * 1000:.3f} ms per 1000 sprites")
    labels = {"engine": "engine / LÖVE sprites at 60 fps (pipelined against synchronous)",
              "enginesync": "engine with a synchronous present / LÖVE sprites at 60 fps (like with like)",
              "engine2d": "engine with the 2D projection / LÖVE sprites at 60 fps",
              "lua": "lua / LÖVE sprites at 60 fps"}
    if "love" in result:
        for name, label in labels.items():
            if name in result:
                print(f"{label}: {result[name] / result['love']:.3f}")
    if "love" in renderers:
        for name in (n for n in ("engine", "enginesync", "lua") if n in renderers):
            print(f"{name} / LÖVE frame time (median of the rounds' ratios, spread): " + ", ".join(
                f"{n}: {statistics.median(a / b for a, b in zip(table[name][n], table['love'][n])):.3f} "
                f"({spread([a / b for a, b in zip(table[name][n], table['love'][n])])})"
                for n in counts))
    sys.stdout.flush()


class Xvfb:
    """A virtual X server on a display number it picks itself (-displayfd)."""

    def __init__(self, nice=(), args=(), depth=24):
        self.nice = list(nice)
        self.args = list(args)
        self.depth = depth

    def __enter__(self):
        if not shutil.which("Xvfb"):
            sys.exit("Xvfb is not installed: bash tools/install-deps.sh")
        read_end, write_end = os.pipe()
        # -noreset: as a desktop's server, which always has clients, it does
        # not reset each time the last program measured leaves
        self.proc = subprocess.Popen(self.nice + ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"1280x1024x{self.depth}",
                                                  "-nolisten", "tcp", "-noreset"] + self.args,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        # the server writes its display number once it accepts connections
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.proc.wait(timeout=10)
            sys.exit("Xvfb did not start")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


# ---- present

def present(runner, n, rounds, frames, warmup):
    print(f"## the window's ways to the X server, {n} sprites, 640 x 960, {frames} frames after {warmup} of "
          f"warm-up; {rounds} rounds, alternating")
    ways = [("shm", "MIT-SHM, pipelined", []), ("noshm", "no MIT-SHM, pipelined", []),
            ("noshmsync", "no MIT-SHM, synchronous", ["--synchronous"])]
    table = {name: {"fps": [], "ms": [], "reached": []} for name, _, _ in ways}
    with Xvfb(runner.nice) as shm, Xvfb(runner.nice, ["-extension", "MIT-SHM"]) as noshm:
        displays = {"shm": shm.display, "noshm": noshm.display, "noshmsync": noshm.display}
        saved = runner.env
        for r in range(rounds):
            for name, _, extra in (ways if r % 2 == 0 else list(reversed(ways))):
                runner.env = dict(saved, DISPLAY=displays[name])
                try:
                    _, out = runner.run("engine", n, frames, warmup, window=True, extra=extra)
                finally:
                    runner.env = saved
                result = {k: v for line in out.stdout.splitlines() for k, v in
                          (item.split("=", 1) for item in line.split() if "=" in item)}
                table[name]["fps"].append(float(result["fps"]))
                table[name]["ms"].append(float(result["mean_ms"]))
                table[name]["reached"].append(int(result["reached"]))
    print(f"{'':26s} {'frames/s':>9s} {'frame ms':>9s}  reached the server (of {frames}, each round)")
    for name, label, _ in ways:
        row = table[name]
        print(f"{label:26s} {statistics.median(row['fps']):9.2f} {statistics.median(row['ms']):9.3f}  "
              f"{', '.join(str(x) for x in row['reached'])}  (frames/s {spread(row['fps'])})")
    for name, label, _ in ways[1:]:
        ratios = [a / b for a, b in zip(table[name]["ms"], table["shm"]["ms"])]
        print(f"{label} / MIT-SHM frame time: {statistics.median(ratios):.3f} (rounds {spread(ratios)})")
    every = all(x >= frames for row in table.values() for x in row["reached"])
    print("every measured frame reached the server" if every else "FRAMES WERE LOST")
    sys.stdout.flush()


# ---- depths

def result_fields(out):
    return {k: v for line in out.stdout.splitlines() for k, v in
            (item.split("=", 1) for item in line.split() if "=" in item)}


def depths(runner, n, rounds, frames, warmup):
    print(f"## screen depths side by side, {n} sprites, 640 x 960, MIT-SHM, {frames} frames after {warmup} of "
          f"warm-up; {rounds} rounds, alternating")
    ways = [("24", "24 bits", 24, []), ("16", "16 bits, no Composite", 16, ["-extension", "Composite"]),
            ("30", "30 bits, no Composite", 30, ["-extension", "Composite"]),
            ("8", "8 bits, no Composite", 8, ["-extension", "Composite"])]
    table = {name: {"fps": [], "ms": [], "reached": []} for name, _, _, _ in ways}
    servers = [Xvfb(runner.nice, args, depth) for _, _, depth, args in ways]
    for server in servers:
        server.__enter__()
    try:
        displays = {name: server.display for (name, _, _, _), server in zip(ways, servers)}
        saved = runner.env
        for r in range(rounds):
            for name, _, _, _ in (ways if r % 2 == 0 else list(reversed(ways))):
                runner.env = dict(saved, DISPLAY=displays[name])
                try:
                    _, out = runner.run("engine", n, frames, warmup, window=True)
                finally:
                    runner.env = saved
                result = result_fields(out)
                table[name]["fps"].append(float(result["fps"]))
                table[name]["ms"].append(float(result["mean_ms"]))
                table[name]["reached"].append(int(result["reached"]))
    finally:
        for server in servers:
            server.__exit__(None, None, None)
    print(f"{'':26s} {'frames/s':>9s} {'frame ms':>9s}  reached the server (of {frames}, each round)")
    for name, label, _, _ in ways:
        row = table[name]
        print(f"{label:26s} {statistics.median(row['fps']):9.2f} {statistics.median(row['ms']):9.3f}  "
              f"{', '.join(str(x) for x in row['reached'])}  (frames/s {spread(row['fps'])})")
    for name, label, _, _ in ways[1:]:
        ratios = [a / b for a, b in zip(table[name]["ms"], table["24"]["ms"])]
        print(f"{label} / 24 bits frame time: {statistics.median(ratios):.3f} (rounds {spread(ratios)})")
    every = all(x >= frames for row in table.values() for x in row["reached"])
    print("every measured frame reached the server" if every else "FRAMES WERE LOST")
    sys.stdout.flush()


# ---- cpu

def callgrind_instructions(runner, renderer, n, frames, env=None, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        out_file = os.path.join(tmp, "cg.out")
        prefix = ["valgrind", "--tool=callgrind", "--toggle-collect=*measuredFrames*",
                  f"--callgrind-out-file={out_file}"]
        saved = runner.env
        runner.env = dict(saved, **(env or {}))
        try:
            _, out = runner.run(renderer, n, frames, 2, no_driver=env is None, prefix=prefix, extra=extra)
        finally:
            runner.env = saved
        match = re.search(r"Collected : (\d+)", out.stderr)
        if not match:
            raise RuntimeError("no callgrind total:\n" + out.stderr[-2000:])
        return int(match.group(1))


def cpu(runner, n, rounds, frames, warmup):
    print(f"## CPU per sprite, {n} sprites, headless, {frames} frames after {warmup} of warm-up; "
          f"{rounds} rounds alternating; per sprite = (frame at N - frame at 0) / N")
    per = {}
    for variant, no_driver in (("engine", True), ("self", True), ("raw", True), ("engine", False),
                               ("self", False)):
        rows = []
        for r in range(rounds):
            empty = ms(runner.run(variant, 0, frames, warmup, no_driver=no_driver)[0])
            full = ms(runner.run(variant, n, frames, warmup, no_driver=no_driver)[0])
            rows.append((full - empty) * 1000 / n)
        key = f"{variant}{' before the driver' if no_driver else ' with driver and rasteriser'}"
        per[(variant, no_driver)] = statistics.median(rows)
        print(f"  {key:40s} {statistics.median(rows):.4f} us/sprite (rounds {spread(rows)})")
    driver_self = per[("self", False)] - per[("self", True)]
    driver_batched = per[("engine", False)] - per[("engine", True)]
    print(f"  self-drawn: {per[('self', True)]:.3f} us of engine work, "
          f"{driver_self - driver_batched:.3f} us more in the driver than a batched sprite's "
          f"({driver_self:.3f} us with the rasteriser)")
    if shutil.which("valgrind"):
        small = max(1, n // 5)
        cg_frames = 10
        print(f"  callgrind, instructions per sprite and frame ({small} to {n} sprites, {cg_frames} frames):")
        for variant in ("engine", "self", "raw"):
            low = callgrind_instructions(runner, variant, small, cg_frames)
            high = callgrind_instructions(runner, variant, n, cg_frames)
            print(f"    {variant:8s} {(high - low) / ((n - small) * cg_frames):8.1f}")
        print(f"  callgrind, whole frame with the rasteriser on the calling thread (LP_NUM_THREADS=0), {n} sprites:")
        totals = {}
        variants = (("engine", "engine", ()), ("raw", "raw", ()), ("rawfixed", "rawfixed", ()),
                    ("raw, colour, depth and stencil cleared", "raw", ("--clear", "depth")),
                    ("rawfixed, colour cleared", "rawfixed", ("--clear", "color")))
        for label, variant, extra in variants:
            totals[label] = callgrind_instructions(runner, variant, n, 3, env={"LP_NUM_THREADS": "0"},
                                                   extra=extra) / 3
            print(f"    {label:30s} {totals[label] / 1e6:8.2f} M instructions per frame")
        totals["engine, 2D projection"] = callgrind_instructions(
            runner, "engine", n, 3, env={"LP_NUM_THREADS": "0"}, extra=("--projection-2d",)) / 3
        print(f"    {'engine, 2D projection':30s} {totals['engine, 2D projection'] / 1e6:8.2f} M instructions per frame")
        print(f"    engine / raw {totals['engine'] / totals['raw']:.3f}, "
              f"engine / rawfixed {totals['engine'] / totals['rawfixed']:.3f}")
        empty = callgrind_instructions(runner, "engine", 0, 3, env={"LP_NUM_THREADS": "0"}) / 3
        print(f"    the engine's empty frame {empty / 1e6:.2f} M instructions")
    sys.stdout.flush()


# ---- lua

def lua(runner, n, rounds, frames, warmup):
    print(f"## the bunnymark driven from Lua against the engine's own, {n} sprites, headless, {frames} frames "
          f"after {warmup} of warm-up; {rounds} rounds alternating")
    whole = {"engine": [], "lua": []}
    per = {"engine": [], "lua": []}
    for r in range(rounds):
        order = ["engine", "lua"] if r % 2 == 0 else ["lua", "engine"]
        for name in order:
            whole[name].append(ms(runner.run(name, n, frames, warmup)[0], "median_ms"))
            empty = ms(runner.run(name, 0, frames, warmup, no_driver=True)[0], "median_ms")
            full = ms(runner.run(name, n, frames, warmup, no_driver=True)[0], "median_ms")
            per[name].append((full - empty) * 1000 / n)
    for name in ("engine", "lua"):
        print(f"  {name:6s} frame {statistics.median(whole[name]):.2f} ms (median frame, rounds "
              f"{spread(whole[name])}); before the driver {statistics.median(per[name]):.4f} us/sprite "
              f"(rounds {spread(per[name])})")
    print(f"  lua / engine frame {statistics.median(a / b for a, b in zip(whole['lua'], whole['engine'])):.3f}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["headless", "window", "present", "depths", "cpu", "lua", "all"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--sprites", default="10000,50000")
    parser.add_argument("--counts", default="0,2000,4000,6000,8000")
    parser.add_argument("--rounds", type=int, default=0, help="default: 7 headless and cpu, 3 window")
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--warmup", type=int, default=60)
    parser.add_argument("--xvfb", action="store_true")
    parser.add_argument("--renderers", help="window: only these (comma-separated, engine among them), say "
                                            "engine,enginesync,love")
    parser.add_argument("--before", metavar="BUILD",
                        help="window: also the engine of another build (say, of main), as `before`")
    parser.add_argument("--nice", type=int, default=0,
                        help="run every program (and Xvfb) at this niceness; below 0 (root only) shields the "
                             "measurement from other work on a shared machine")
    args = parser.parse_args()
    runner = Runner(args.build, nice=args.nice)
    if args.before:
        runner.before = os.path.join(args.before, "bench", "bunnymark")
    sprites = [int(s) for s in args.sprites.split(",")]
    only = args.renderers.split(",") if args.renderers else None
    counts = [int(s) for s in args.counts.split(",")]
    print(f"load average before: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
    if args.what in ("headless", "all"):
        headless(runner, sprites, args.rounds or 7, args.frames, args.warmup)
    if args.what == "present":
        present(runner, int(args.sprites) if args.sprites.isdigit() else 2000, args.rounds or 5, args.frames,
                args.warmup)
    if args.what == "depths":
        depths(runner, int(args.sprites) if args.sprites.isdigit() else 2000, args.rounds or 5, args.frames,
               args.warmup)
    if args.what in ("cpu", "all"):
        cpu(runner, sprites[0], args.rounds or 7, args.frames, args.warmup)
    if args.what in ("lua", "all"):
        lua(runner, sprites[0], args.rounds or 7, args.frames, args.warmup)
    if args.what in ("window", "all"):
        if args.xvfb:
            with Xvfb(runner.nice) as x:
                runner.env["DISPLAY"] = x.display
                window(runner, counts, args.rounds or 3, args.frames, args.warmup, only)
        elif os.environ.get("DISPLAY"):
            window(runner, counts, args.rounds or 3, args.frames, args.warmup, only)
        else:
            print("## window: no DISPLAY (use --xvfb)")
    print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
