#!/usr/bin/env python3
"""Builds the benchmark report table from the JSON files bench/report.sh wrote.

Each row sets one of our benchmarks beside its reference (the library, program or memory floor
it is measured against) and the goal for their ratio. Times are the minimum and the median of
the repetitions, in CPU time where both sides run in the benchmark's process (elapsed time only
against a separate program): on a shared machine the minimum CPU time is the figure least
disturbed by other work.
"""
import json
import os
import statistics
import sys

BLEND_MODES = ["normal", "add", "subtract", "multiply", "divide", "screen", "lighten", "darken",
               "difference", "exclusion", "overlay", "colour dodge", "colour burn", "linear burn",
               "hard light", "soft light", "vivid light", "linear light", "pin light"]
VM_CASES = [("add_assign", "x += i", 1.0), ("add_expression", "x = x + i", 1.5),
            ("arithmetic", "x = x + i * 2 - 1", 1.5), ("loop_counter", "x += loop_counter", 1.5),
            ("array_element", "a[k] = a[k] + i", 1.5), ("if_compare", "if with a comparison", 1.5),
            ("call_return", "call with a parameter and its return", 1.5), ("join_texts", "joining two texts", 1.5),
            ("item_text", '"item" + str(n)', 1.5)]
FAMILIES = ["opaque", "opaque_opacity", "alpha", "alpha_opacity", "opaque_masked", "alpha_masked"]


SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def benchmarks_of(directory, name):
    """The benchmark entries of a benchmark's JSON output, or [] when it did not run."""
    path = os.path.join(directory, name + ".json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return json.load(f).get("benchmarks", [])


def load(directory, name):
    """Benchmark name -> {"real": (min, median), "cpu": (min, median)} in milliseconds."""
    runs, aggregates = {}, {}
    for b in benchmarks_of(directory, name):
        if b.get("error_occurred"):
            continue
        unit = SCALE[b.get("time_unit", "ns")]
        times = {"real": b["real_time"] * unit, "cpu": b["cpu_time"] * unit}
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            aggregates.setdefault(name, {})[b["aggregate_name"]] = times
        else:
            runs.setdefault(name, []).append(times)
    result = {}
    for name, v in runs.items():
        result[name] = {clock: (min(t[clock] for t in v), statistics.median(t[clock] for t in v))
                        for clock in ("real", "cpu")}
    for name, agg in aggregates.items():
        if name not in result and "min" in agg and "median" in agg:  # only the aggregates were reported
            result[name] = {clock: (agg["min"][clock], agg["median"][clock]) for clock in ("real", "cpu")}
    return result


def load_counters(directory, name):
    """Benchmark name -> {counter: (min, median)} of the repetitions' user counters."""
    standard = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
                "aggregate_name", "aggregate_unit", "error_occurred", "error_message"}
    values = {}
    for b in benchmarks_of(directory, name):
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        for key, value in b.items():
            if key not in standard and isinstance(value, (int, float)):
                values.setdefault(b.get("run_name", b["name"]), {}).setdefault(key, []).append(value)
    return {name: {k: (min(v), statistics.median(v)) for k, v in counters.items()} for name, counters in values.items()}


def load_aggregate_counters(directory, name, counter):
    """Benchmark name -> ((min, median) of its time, (min, median) of `counter`), in milliseconds,
    for benchmarks that report only their aggregates."""
    found = {}
    for b in benchmarks_of(directory, name):
        if b.get("run_type") != "aggregate" or b.get("aggregate_name") not in ("min", "median"):
            continue
        entry = found.setdefault(b.get("run_name", b["name"]), {})
        entry[b["aggregate_name"]] = (b["real_time"] * SCALE[b.get("time_unit", "ns")], b.get(counter))
    result = {}
    for run, agg in found.items():
        if "min" in agg and "median" in agg:
            ours = (agg["min"][0], agg["median"][0])
            other = None if agg["min"][1] is None else (agg["min"][1], agg["median"][1])
            result[run.split("/")[0]] = (ours, other)
    return result


def pick(data, name, clock):
    """The (min, median) of a benchmark, its name given without the suffixes the library adds."""
    for full, times in data.items():
        if full == name or full.startswith(name + "/"):
            return times[clock]
    return None


def fmt(ms):
    if ms is None:
        return "-"
    return f"{ms * 1000:.0f} us" if ms < 1 else f"{ms:.2f} ms"


def main():
    directory = sys.argv[1]
    rows = []

    def row(work, ours, reference, goal, show=fmt, note=""):
        ratio = None
        if ours is not None and reference is not None and reference[0] > 0:
            ratio = (ours[0] / reference[0], ours[1] / reference[1])
        met = ""
        if ratio is not None and isinstance(goal, float):
            met = "yes" if ratio[0] <= goal else "no"
        rows.append([work,
                     "-" if ours is None else f"{show(ours[0])} / {show(ours[1])}",
                     "-" if reference is None else f"{show(reference[0])} / {show(reference[1])}",
                     "-" if ratio is None else f"{ratio[0]:.2f}x / {ratio[1]:.2f}x",
                     (f"<= {goal:.2f}x" if isinstance(goal, float) else goal) + (f" ({met})" if met else ""),
                     note])

    # CPU time wherever ours and the reference run in this process: a loaded machine stretches the
    # elapsed time by whatever else runs, and the thread's CPU time far less.
    blend = load(directory, "blend_bench")
    if blend:
        memcpy = pick(blend, "BM_memcpy", "cpu")
        variant = max((int(n.split("variant:")[1]) for n in blend if "variant:" in n), default=1)
        for mode, mode_name in enumerate(BLEND_MODES):
            worst, worst_family = None, ""
            for f, family in enumerate(FAMILIES):
                t = pick(blend, f"BM_blend/family:{f}/mode:{mode}/variant:{variant}", "cpu")
                if t is not None and (worst is None or t[0] > worst[0]):
                    worst, worst_family = t, family
            row(f"blend {mode_name}, 1920x1080 (slowest of its 6 routines)", worst, memcpy, 3.0,
                note=f"{worst_family}")
        row("blend normal, alpha source, 1920x1080", pick(blend, f"BM_blend/family:2/mode:0/variant:{variant}", "cpu"),
            memcpy, 1.3)

    compose = load(directory, "compose_bench")
    if compose:
        floor = pick(compose, "MemoryFloor", "cpu")
        for workers, goal, clock in ((1, 200, "cpu"), (2, 350, "real")):
            # One worker: the CPU time of every thread of the process, a frame's work whichever
            # thread did it. Two workers: elapsed time, since sharing the frame is their point.
            t = pick(compose, f"ComposeEightLayers/{workers}", clock)
            fps = "-" if t is None else f"{1000 / t[0]:.0f} / {1000 / t[1]:.0f} fps"
            row(f"compose 1280x720, 8 layers, {workers} worker{'s' if workers > 1 else ''}", t, floor,
                f">= {goal} fps" + ("" if t is None else f" ({'yes' if 1000 / t[0] >= goal else 'no'})"),
                note=f"{fps} by {'CPU' if clock == 'cpu' else 'elapsed'} time; reference: memcpy of the frame's bytes")

    vm = load_aggregate_counters(directory, "vm_loop_bench", "lua_ms")
    for name, program, goal in VM_CASES:
        if name not in vm:
            continue
        ours, lua = vm[name]
        row(f"interpreter: {program}, 2,000,000 passes", ours, lua, goal,
            note="CPU time of the interpreting thread; reference: lua5.4 timing the same loop itself")

    images = load(directory, "image_load_bench")
    if images:
        row("PNG load", pick(images, "BM_engine_load_png", "cpu"), pick(images, "BM_libpng_decode", "cpu"), 0.8)
        row("JPEG load", pick(images, "BM_engine_load_jpeg", "cpu"), pick(images, "BM_libjpeg_decode", "cpu"), "-")

    pack = load(directory, "pack_read_bench")
    if pack:
        row("archive entry read", pick(pack, "BM_read_data_file", "cpu"), pick(pack, "BM_zlib_uncompress", "cpu"), 0.5)

    sound = load(directory, "sound_bench")
    if sound:
        vorbisfile = pick(sound, "BM_VorbisfileOneSecond", "cpu")
        row("Ogg refills in a row, one second each", pick(sound, "BM_OggRefillsInARow", "cpu"), vorbisfile, 1.05,
            note="as a playing sound gets them: each goes on from the decoder the last one left open")
        row("Ogg refill from a new decoder, one second", pick(sound, "BM_OggRefillOneSecond", "cpu"), vorbisfile, "-",
            note="the first refill of a sound, or after a seek: the decoder is opened first")

    save = load(directory, "save_bench")
    if save:
        row("save: stage a layer", pick(save, "BM_stage_layer", "cpu"), pick(save, "BM_compress_layer_reference", "cpu"), "-")
        row("save: stage an array", pick(save, "BM_stage_array", "cpu"), pick(save, "BM_compress_array_reference", "cpu"), "-")

    startup = load(directory, "startup_bench")
    if startup:
        for name, work, goal in (("empty_game", "start-up to the first frame, empty game", 50),
                                 ("demo", "start-up to the first frame, the demo", 80)):
            t = pick(startup, name, "real")
            row(f"{work} (headless, process start to exit)", t, None,
                f"<= {goal} ms" + ("" if t is None else f" ({'yes' if t[0] <= goal else 'no'})"),
                note="elapsed time; compiled beforehand, so no compiler runs")

    memory = load_counters(directory, "picture_memory_bench")
    if memory:
        def mib(name):
            for full, counters in memory.items():
                if full.startswith(name):
                    return counters["above_empty_mib"]
            return None
        picture = 1280 * 720 * 4 / (1024 * 1024)
        shared = mib("PeakMemory/one_file_32_layers")
        row("memory: 32 layers of one 1280x720 picture, above an empty game", shared, (picture, picture), 1.2,
            show=lambda v: f"{v:.1f} MiB",
            note="reference: one decoded picture; 32 different pictures take " +
                 ("-" if mib("PeakMemory/32_files_32_layers") is None else f"{mib('PeakMemory/32_files_32_layers')[0]:.0f} MiB"))

    header = ["work", "ours (min / median)", "reference (min / median)", "ratio (min / median)", "goal", "note"]
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
