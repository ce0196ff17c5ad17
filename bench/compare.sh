#!/usr/bin/env bash
# Every performance target side by side, as ONE markdown table:
#   | target | figure | baseline | ratio | goal | met |
# Ours (the whole native reading, the preview tool, the line reader, GetFields) against a
# memchr scan, libcsv (empty callbacks), Python's csv module (reading and writing), cp and a
# read/write copy loop (dd, 64 KiB blocks), with peak memory (/usr/bin/time's maximum resident
# set size, as -v prints it). The rows of bench/prepass-compare.sh (and, with --windows,
# bench/posting-compare.sh and bench/wine-working-set.sh) are added when those scripts are there.
#
#   bench/compare.sh [--runs N] [--speed-size SIZE] [--windows] [--keep-data]
#     --runs N          interleaved rounds, at least 5 (default 5); figures are their medians
#     --speed-size SIZE the export timed for speed (default 256M; suffixes K, M, G)
#     --large-size SIZE the large export of the memory rows (default 1G)
#     --windows         also the rows that need the Windows tree built and Wine
#     A5_BENCH_DATA=DIR where the exports go (default build/native/bench-data; about 3 GB)
#
# Times are CPU times (user + system) of each process: the machine may be shared, and CPU
# time counts only the work of the program measured. Wall times are printed to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
speed_size=256M
large_size=1G
windows=false
keep=false
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --speed-size) speed_size=$2; shift 2 ;;
    --large-size) large_size=$2; shift 2 ;;
    --windows) windows=true; shift ;;
    --keep-data) keep=true; shift ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
if ((runs < 5)); then
  echo "$0: at least 5 runs" >&2
  exit 2
fi

say() { printf '%s\n' "$*" >&2; }

# What the baselines need, from Debian's packages, as scripts/setup.sh installs the rest.
need=()
[[ -x /usr/bin/time ]] || need+=(time)
[[ -f /usr/include/csv.h ]] || need+=(libcsv-dev)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  say "Installing: ${need[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

build=build/native
{
  [[ -f $build/CMakeCache.txt ]] || cmake --preset native
  # A tree configured before libcsv was there looks for it again.
  grep -q '^LIBCSV_LIBRARY:.*NOTFOUND' "$build/CMakeCache.txt" && cmake --preset native
  cmake --build --preset native --target a5genexport a5preview a5readbench a5libcsvbench \
    reading_benchmarks
} >&2

data=${A5_BENCH_DATA:-$build/bench-data}
mkdir -p "$data"
results=$(mktemp -d)
cleanup() {
  rm -rf "$results"
  rm -f "$data"/*/svcnvt.cvt "$data"/copy.txt
  $keep || rm -rf "$data"
}
trap cleanup EXIT

# Each export in a folder of its own: the reading writes its intermediate file beside it.
make_export() {  # NAME SIZE
  mkdir -p "$data/$1"
  [[ -f $data/$1/export.txt ]] || "$build/tools/generate/a5genexport" --seed 1 --bytes "$2" "$data/$1/export.txt"
}
say "generating exports in $data"
make_export speed "$speed_size"
make_export small 1M
make_export large "$large_size"
mkdir -p "$data/one-line"
if [[ ! -f $data/one-line/export.txt ]]; then
  # One appointment whose text is 100 MB on one line.
  python3 - "$data/one-line/export.txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(b'"personal","text2","startdate","enddate","text","text6","text7","flag8"\r\n')
    out.write(b'1,"alpha","2001-06-04 14:00","2001-06-04 15:30","')
    piece = b"Budget review, room 4, bring the slides; caf\xe9 after. " * 1000
    left = 100 * 1000 * 1000
    while left > 0:
        out.write(piece[:left])
        left -= len(piece)
    out.write(b'","beta","gamma",0\r\n')
PY
fi

cat >"$results/pycsv.py" <<'PY'
import csv, sys
with open(sys.argv[1], newline="", encoding="latin-1") as f, \
     open(sys.argv[2], "w", newline="", encoding="latin-1") as out:
    writer = csv.writer(out)
    for row in csv.reader(f):
        writer.writerow(row)
PY

# Runs one contender once: appends "NAME wall cpu maxrss_kib exit" to the figures.
measure() {  # NAME COMMAND...
  local name=$1
  shift
  local status=0
  /usr/bin/time -o "$results/time" -f '%e %U %S %M' "$@" >"$results/stdout" 2>"$results/stderr" ||
    status=$?
  # After a failure, time's last line holds the figures.
  tail -n 1 "$results/time" |
    awk -v name="$name" -v status="$status" '{ printf "%s %s %.3f %s %s\n", name, $1, $2 + $3, $4, status }' \
      >>"$results/figures"
}

speed=$data/speed/export.txt
say "warming the cache"
cat "$speed" "$data/small/export.txt" >/dev/null

for ((round = 1; round <= runs; round++)); do
  say "speed: round $round of $runs"
  rm -f "$data/copy.txt"
  measure reading "$build/bench/a5readbench" "$speed"
  measure libcsv "$build/bench/a5libcsvbench" "$speed"
  measure python_csv python3 "$results/pycsv.py" "$speed" /dev/null
  measure preview_table "$build/tools/preview/a5preview" "$speed"
  measure preview_json "$build/tools/preview/a5preview" --json "$speed"
  measure cp cp "$speed" "$data/copy.txt"
  rm -f "$data/copy.txt"
  measure copy_loop dd if="$speed" of="$data/copy.txt" bs=64K status=none
done

say "memory: 1 MB, 1 GB and one 100 MB line"
for size in small large one-line; do
  file=$data/$size/export.txt
  cat "$file" >/dev/null
  measure "reading_$size" "$build/bench/a5readbench" "$file"
  grep -o '^[0-9]* records' "$results/stdout" | sed "s/^/reading_$size /" >>"$results/counts" || true
  measure "preview_table_$size" "$build/tools/preview/a5preview" "$file"
  tail -n 1 "$results/stdout" | sed "s/^/preview_table_$size /" >>"$results/counts"
  measure "preview_json_$size" "$build/tools/preview/a5preview" --json "$file"
  echo "preview_json_$size $(wc -l <"$results/stdout") records" >>"$results/counts"
done

say "line reader and GetFields: Google Benchmark, $runs interleaved repetitions"
"$build/bench/reading_benchmarks" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_format=json \
  >"$results/reading.json" 2>/dev/null

rows=$results/rows
python3 - "$results" "$speed" >"$rows" <<'PY'
import json, os, statistics, sys

folder, speed_file = sys.argv[1], sys.argv[2]
speed_bytes = os.path.getsize(speed_file)
figures = {}
for line in open(f"{folder}/figures"):
    name, wall, cpu, rss, status = line.split()
    # time counts in hundredths of a second.
    figures.setdefault(name, []).append((float(wall), max(float(cpu), 0.01), int(rss), int(status)))
counts = dict(line.strip().split(" ", 1) for line in open(f"{folder}/counts"))

def med(name, i=1):
    return statistics.median(f[i] for f in figures[name])

def gbs(seconds):
    return speed_bytes / seconds / 1e9

def row(target, figure, baseline, ratio, goal, met):
    print(f"| {target} | {figure} | {baseline} | {ratio} | {goal} | {'met' if met else 'NOT MET'} |")

def info(target, figure, baseline, ratio):
    print(f"| {target} | {figure} | {baseline} | {ratio} | (for comparison) | - |")

for name in figures:
    if any(f[3] != 0 for f in figures[name]):
        print(f"{name} failed", file=sys.stderr)

size = f"{speed_bytes / 2**20:.0f} MiB export"
# Per-round ratios, then their median: each round's contenders ran one after another.
def ratio(ours, theirs):
    return statistics.median(t[1] / o[1] for o, t in zip(figures[ours], figures[theirs]))

r = ratio("reading", "libcsv")
row(f"4. Whole reading ({size}: pre-pass to file, lines, GetFields, fixdatetime) vs libcsv",
    f"{gbs(med('reading')):.2f} GB/s", f"libcsv {gbs(med('libcsv')):.2f} GB/s", f"{r:.2f}x",
    ">= 4x", r >= 4)
r = ratio("reading", "python_csv")
row(f"4. Whole reading vs Python csv (read and write)", f"{gbs(med('reading')):.2f} GB/s",
    f"Python {gbs(med('python_csv')) * 1000:.0f} MB/s", f"{r:.1f}x", ">= 20x", r >= 20)
info("Whole reading vs cp of the export (same filesystem)", f"{med('reading'):.2f} s",
     f"cp {med('cp'):.2f} s", f"{med('reading') / med('cp'):.1f}x the time")
info("Whole reading vs read/write copy loop (dd, 64 KiB)", f"{med('reading'):.2f} s",
     f"copy loop {med('copy_loop'):.2f} s", f"{med('reading') / med('copy_loop'):.1f}x the time")
for form, flag in (("table", "preview_table"), ("--json", "preview_json")):
    speed = gbs(med(flag))
    row(f"6. Preview {form} to /dev/null ({size})", f"{speed:.2f} GB/s", "-", "-",
        ">= 0.3 GB/s", speed >= 0.3)
    r = ratio(flag, "python_csv")
    row(f"6. Preview {form} vs Python csv (read and write)", f"{speed * 1000:.0f} MB/s",
        f"Python {gbs(med('python_csv')) * 1000:.0f} MB/s", f"{r:.1f}x", ">= 10x", r >= 10)

mib = 1024.0
for name, what in (("reading", "whole reading"), ("preview_table", "preview table"),
                   ("preview_json", "preview --json")):
    small, large = med(f"{name}_small", 2) / mib, med(f"{name}_large", 2) / mib
    row(f"5. Peak RSS, {what}: 1 GiB vs 1 MiB export", f"{large:.1f} MiB",
        f"{small:.1f} MiB", f"+{large - small:.1f} MiB", "<= +8 MiB", large - small <= 8)
for name, what in (("reading", "whole reading"), ("preview_table", "preview table"),
                   ("preview_json", "preview --json")):
    rss = med(f"{name}_one-line", 2) / mib
    ok = all(f[3] == 0 for f in figures[f"{name}_one-line"]) and \
        counts.get(f"{name}_one-line", "").startswith("1 record")
    row(f"5. One 100 MB line, {what}: read and parsed", f"peak RSS {rss:.0f} MiB",
        "line 95 MiB", f"{rss / 95.4:.1f}x the line", "read whole, one record", ok)

report = json.load(open(f"{folder}/reading.json"))
def bench(name, key):
    return next(b[key] for b in report["benchmarks"]
                if b.get("run_name") == name and b.get("aggregate_name") == "median")
reader = bench("BM_LineReaderInPlace", "bytes_per_second")
blocks = bench("BM_LineReaderBlocks", "bytes_per_second")
scan = bench("BM_MemchrScanForCR", "bytes_per_second")
row("3. Line reader in memory (views, read in place), 8 MB folded export",
    f"{reader / 1e9:.2f} GB/s", f"memchr scan for CR {scan / 1e9:.2f} GB/s",
    f"{reader / scan:.2f}x", ">= 0.5x", reader / scan >= 0.5)
row("3. Line reader in memory, 64 KiB blocks copied as from a file",
    f"{blocks / 1e9:.2f} GB/s", f"memchr scan for CR {scan / 1e9:.2f} GB/s",
    f"{blocks / scan:.2f}x", ">= 0.5x", blocks / scan >= 0.5)
fields = bench("BM_GetFields", "items_per_second")
quotes = bench("BM_MemchrScanForQuotes", "items_per_second")
info("GetFields per appointment line (record reused)", f"{1e9 / fields:.0f} ns/line",
     f"memchr scan for its quotes {1e9 / quotes:.0f} ns/line", f"{quotes / fields:.2f}x")

for name in sorted(figures):
    walls = [f[0] for f in figures[name]]
    print(f"{name}: wall median {statistics.median(walls):.2f} s, cpu median {med(name):.2f} s",
          file=sys.stderr)
PY

others=()
[[ -x bench/prepass-compare.sh ]] && others+=("bench/prepass-compare.sh $runs")
if $windows; then
  [[ -x bench/posting-compare.sh ]] && others+=("bench/posting-compare.sh $runs")
  [[ -x bench/wine-working-set.sh ]] && others+=("bench/wine-working-set.sh")
fi
for script in "${others[@]}"; do
  say "running $script"
  # Only their rows: a header or rule line of theirs would break the one table.
  $script | grep '^|' | grep -v -e '^| *target *|' -e '^|[-: |]*|$' >>"$rows" ||
    say "$script failed; its rows are left out"
done

echo "| target | figure | baseline | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
# In the order of the targets' numbers; rows without one after them, as they came.
awk '{ n = 99; if (match($0, /^\| *[0-9]+\./)) n = substr($0, RSTART + 1, RLENGTH - 2) + 0; printf "%02d\t%s\n", n, $0 }' \
  "$rows" | sort -s -n -k1,1 | cut -f2-
