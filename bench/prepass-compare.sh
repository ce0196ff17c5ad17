#!/usr/bin/env bash
# The pre-pass figures side by side, as markdown table rows:
#   | target | figure | baseline figure | ratio | goal | met or NOT MET |
# one row per figure: the widest kernel against memcpy in cache (8 MB) and out of cache
# (256 MB), the portable kernel against the rule run one byte at a time (export-like and
# dense data), and the pre-pass from file to file against a read/write copy loop of the same
# block size (cp's time beside it).
#
#   bench/prepass-compare.sh [RUNS]     RUNS >= 5 (default 7); PREPASS_DATA=DIR for the files
#
# Builds what it needs in build/native. Each kernel figure is the median over RUNS runs of
# the benchmark program, each run measuring every contender once, one after another, on warm
# data; the ratio is the median of the runs' ratios. Times are CPU times of the process (the
# machine may be shared); the file-to-file wall times are printed beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
if ((runs < 5)); then
  echo "$0: at least 5 runs" >&2
  exit 2
fi
build=build/native
data=${PREPASS_DATA:-$build/prepass-data}

{
  [[ -f $build/CMakeCache.txt ]] || cmake --preset native
  cmake --build --preset native --target fold_kernel_benchmarks prepass_file_benchmark a5genexport
} >&2

mkdir -p "$data"
export_file=$data/export-256M.txt
[[ -f $export_file ]] || "$build/tools/generate/a5genexport" --seed 1 --bytes 256M "$export_file"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The widest usable kernel is listed first.
best=$("$build/bench/fold_kernel_benchmarks" --benchmark_list_tests | sed -n 's|^fold/\([^/]*\)/.*|\1|p' | head -1)
filter="^(memcpy/|fold/$best/export/|fold/portable/(export|dense)/8\$|byte_at_a_time/(export|dense)/8\$)"
for ((run = 0; run < runs; run++)); do
  echo "kernel benchmarks: run $((run + 1)) of $runs" >&2
  "$build/bench/fold_kernel_benchmarks" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
    --benchmark_format=json >"$results/kernels-$run.json" 2>/dev/null
done

echo "file to file: $runs interleaved rounds" >&2
"$build/bench/prepass_file_benchmark" "$export_file" "$data" "$runs" >"$results/file.txt"

python3 - "$results" "$runs" <<'PY'
import json, statistics, sys

folder, runs = sys.argv[1], int(sys.argv[2])
reports = [json.load(open(f"{folder}/kernels-{i}.json")) for i in range(runs)]
best = reports[0]["context"]["chosen_kernel"]

def cpu_seconds(report, name):
    for b in report["benchmarks"]:
        if b["name"] == name:
            return b["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    raise SystemExit(f"no benchmark {name}")

def row(target, figure, baseline, ratio, goal, met):
    print(f"| {target} | {figure} | {baseline} | {ratio:.2f}x | {goal} | {'met' if met else 'NOT MET'} |")

def throughput(name, mb):
    return statistics.median(mb * 2**20 / cpu_seconds(r, name) / 1e9 for r in reports)

def speed_ratio(name, baseline):
    # how many times faster `name` is than `baseline` on the same bytes, run by run
    return statistics.median(cpu_seconds(r, baseline) / cpu_seconds(r, name) for r in reports)

for mb, where in ((8, "in cache"), (256, "out of cache")):
    kernel, memcpy = f"fold/{best}/export/{mb}", f"memcpy/{mb}"
    ratio = speed_ratio(kernel, memcpy)
    row(f"1. Pre-pass kernel in memory, {mb} MB {where} ({best}, export-like)",
        f"{throughput(kernel, mb):.1f} GB/s", f"memcpy {throughput(memcpy, mb):.1f} GB/s",
        ratio, ">= 0.6x", ratio >= 0.6)
for kind, goal, least in (("export", ">= 1.5x", 1.5), ("dense", ">= 1.0x", 1.0)):
    kernel, rule = f"fold/portable/{kind}/8", f"byte_at_a_time/{kind}/8"
    ratio = speed_ratio(kernel, rule)
    row(f"1. Portable kernel, {'export-like' if kind == 'export' else 'dense (quotes, CR, LF only)'} 8 MB",
        f"{throughput(kernel, 8):.2f} GB/s", f"byte at a time {throughput(rule, 8):.2f} GB/s",
        ratio, goal, ratio >= least)

file = dict(item.split("=") for item in open(f"{folder}/file.txt").read().split())
ratio = float(file["ratio_cpu"])
kib = int(file["block_size"]) // 1024
row(f"2. Pre-pass file to file, 256 MB, {kib} KiB blocks",
    f"{float(file['prepass_cpu']):.3f} s CPU ({float(file['prepass_wall']):.3f} s wall)",
    f"copy loop {float(file['copy_loop_cpu']):.3f} s CPU ({float(file['copy_loop_wall']):.3f} s wall);"
    f" cp {float(file['cp_cpu']):.3f} s CPU ({float(file['cp_wall']):.3f} s wall)",
    ratio, "<= 1.2x", ratio <= 1.2)
PY
