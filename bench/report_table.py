#!/usr/bin/env python3
"""Builds the benchmark report table from the JSON files bench/report.sh wrote.

Each row sets one of our benchmarks beside its reference (the library, program or memory floor
it is measured against) and the goal for their ratio. Times are the minimum and the median of
the repetitions: on a shared machine the minimum is the figure least disturbed by other work.
"""
import json
import os
import statistics
import sys

BLEND_MODES = ["normal", "add", "subtract", "multiply", "divide", "screen", "lighten", "darken",
               "difference", "exclusion", "overlay", "colour dodge", "colour burn", "linear burn",
               "hard light", "soft light", "vivid light", "linear light", "pin light"]
FAMILIES = ["opaque", "opaque_opacity", "alpha", "alpha_opacity", "opaque_masked", "alpha_masked"]


def load(directory, name):
    path = os.path.join(directory, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    times = {}  # benchmark name -> list of real times in milliseconds
    aggregates = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        t = b["real_time"] * scale[b.get("time_unit", "ns")]
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            aggregates.setdefault(name, {})[b["aggregate_name"]] = t
        else:
            times.setdefault(name, []).append(t)
    for name, agg in aggregates.items():
        if name not in times and "min" in agg and "median" in agg:
            times[name] = [agg["min"], agg["median"]]  # only the aggregates were reported
    return {name: (min(v), statistics.median(v)) for name, v in times.items()}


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
                     "-" if reference is None else f"{fmt(reference[0])} / {fmt(reference[1])}",
                     "-" if ratio is None else f"{ratio[0]:.2f}x / {ratio[1]:.2f}x",
                     (f"<= {goal:.2f}x" if isinstance(goal, float) else goal) + (f" ({met})" if met else ""),
                     note])

    blend = load(directory, "blend_bench")
    if blend:
        memcpy = blend.get("BM_memcpy")
        variant = max((int(n.split("variant:")[1]) for n in blend if "variant:" in n), default=1)
        for mode, mode_name in enumerate(BLEND_MODES):
            worst, worst_family = None, ""
            for f, family in enumerate(FAMILIES):
                t = blend.get(f"BM_blend/family:{f}/mode:{mode}/variant:{variant}")
                if t is not None and (worst is None or t[0] > worst[0]):
                    worst, worst_family = t, family
            row(f"blend {mode_name}, 1920x1080 (slowest of its 6 routines)", worst, memcpy, 3.0,
                note=f"{worst_family}")
        row("blend normal, alpha source, 1920x1080", blend.get(f"BM_blend/family:2/mode:0/variant:{variant}"),
            memcpy, 1.3)

    compose = load(directory, "compose_bench")
    if compose:
        floor = compose.get("MemoryFloor/real_time")
        for workers, goal in ((1, 200), (2, 350)):
            t = compose.get(f"ComposeEightLayers/{workers}/real_time")
            fps = "-" if t is None else f"{1000 / t[0]:.0f} / {1000 / t[1]:.0f} fps"
            row(f"compose 1280x720, 8 layers, {workers} worker{'s' if workers > 1 else ''}", t, floor,
                f">= {goal} fps" + ("" if t is None else f" ({'yes' if 1000 / t[0] >= goal else 'no'})"),
                note=f"{fps}; reference: memcpy of the frame's bytes")

    vm = load(directory, "vm_loop_bench")
    if vm:
        row("interpreter: loop 10000000: x += i", vm.get("TightLoop"), vm.get("LuaTightLoop/real_time"), 1.0,
            note="reference: lua5.4, start-up included")

    images = load(directory, "image_load_bench")
    if images:
        row("PNG load", images.get("BM_engine_load_png"), images.get("BM_libpng_decode"), 0.8)
        row("JPEG load", images.get("BM_engine_load_jpeg"), images.get("BM_libjpeg_decode"), "-")

    pack = load(directory, "pack_read_bench")
    if pack:
        row("archive entry read", pack.get("BM_read_data_file"), pack.get("BM_zlib_uncompress"), 0.5)

    sound = load(directory, "sound_bench")
    if sound:
        row("Ogg refill, one second", sound.get("BM_OggRefillOneSecond"), sound.get("BM_VorbisfileOneSecond"), 1.05)

    save = load(directory, "save_bench")
    if save:
        row("save: stage a layer", save.get("BM_stage_layer"), save.get("BM_compress_layer_reference"), "-")
        row("save: stage an array", save.get("BM_stage_array"), save.get("BM_compress_array_reference"), "-")

    header = ["work", "ours (min / median)", "reference (min / median)", "ratio (min / median)", "goal", "note"]
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
