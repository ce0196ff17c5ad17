#!/usr/bin/env bash
# Every performance target side by side, as ONE markdown table:
#   | target | figure | baseline | ratio | goal | met |
# Ours (the whole native reading, the preview tool, the line reader, GetFields) against a
# memchr scan, libcsv (empty callbacks), Python's csv module (reading and writing), cp and a
# read/write copy loop (dd, 64 KiB blocks), with peak memory (/usr/bin/time's maximum resident
# set size, as -v prints it). The rows of bench/prepass-compare.sh (and, with --windows,
# bench/posting-compare.sh and bench/wine-working-set.sh) are added when those scripts are there.
# Above the table: how it was run, when, at which commit, on what machine and under what load,
# so that the output can be pasted whole.
#
# A contender that exits with a failure, or reads another number of records or bytes than the
# others of its round, makes every row it stands in FAILED, with the reason; so does a script
# whose rows are added and that fails. The 1 GiB rows show the records read.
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
    *) sed -n '2,24p' "$0" >&2; exit 2 ;;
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
import csv, io, sys
raw = open(sys.argv[1], "rb")
records = 0
with io.TextIOWrapper(raw, encoding="latin-1", newline="") as f, \
     open(sys.argv[2], "w", newline="", encoding="latin-1") as out:
    writer = csv.writer(out)
    for row in csv.reader(f):
        writer.writerow(row)
        records += 1
    # The records after the header line, as the converter counts them.
    print(f"{records - 1} records, {raw.tell()} bytes read")
PY

# The load while the contenders run, sampled before each round.
sample_load() { cut -d' ' -f1 /proc/loadavg >>"$results/load"; }

# Runs one contender once: appends "NAME wall cpu maxrss_kib exit" to the figures, and
# "NAME ROUND RECORDS BYTES" to the counts ("-" where the contender tells no such count).
measure() {  # NAME ROUND COUNTER COMMAND...
  local name=$1 round=$2 counter=$3
  shift 3
  local status=0
  /usr/bin/time -o "$results/time" -f '%e %U %S %M' "$@" >"$results/stdout" 2>"$results/stderr" ||
    status=$?
  # After a failure, time's last line holds the figures.
  tail -n 1 "$results/time" |
    awk -v name="$name" -v status="$status" '{ printf "%s %s %.3f %s %s\n", name, $1, $2 + $3, $4, status }' \
      >>"$results/figures"
  ((status == 0)) || { say "$name failed ($status):"; tail -n 5 "$results/stderr" >&2; }
  echo "$name $round $($counter)" >>"$results/counts"
}

# What each contender says it read: "RECORDS BYTES".
counted_by_stdout() {  # "N records, B bytes read ..." (a5readbench, libcsv, Python)
  sed -n 's/^\([0-9]*\) records\{0,1\}, \([0-9]*\) bytes read.*/\1 \2/p' "$results/stdout" | grep . ||
    echo "- -"
}
counted_by_table() {  # the preview's table ends with "N records"
  tail -n 1 "$results/stdout" | sed -n 's/^\([0-9]*\) records\{0,1\}$/\1 -/p' | grep . || echo "- -"
}
counted_by_json() { echo "$(wc -l <"$results/stdout") -"; }  # one JSON record a line
counted_by_copy() { echo "- $(stat -c %s "$data/copy.txt" 2>/dev/null || echo 0)"; }

speed=$data/speed/export.txt
say "warming the cache"
cat "$speed" "$data/small/export.txt" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The commit and time the figures start from (the scripts of rows build from the tree as it is).
started=$(date -u '+%Y-%m-%d %H:%M')
commit=$(git rev-parse --short HEAD)
changes=$(git status --porcelain --untracked-files=no | wc -l)

for ((round = 1; round <= runs; round++)); do
  say "speed: round $round of $runs"
  sample_load
  rm -f "$data/copy.txt"
  measure reading "$round" counted_by_stdout "$build/bench/a5readbench" "$speed"
  measure libcsv "$round" counted_by_stdout "$build/bench/a5libcsvbench" "$speed"
  measure python_csv "$round" counted_by_stdout python3 "$results/pycsv.py" "$speed" /dev/null
  measure preview_table "$round" counted_by_table "$build/tools/preview/a5preview" "$speed"
  measure preview_json "$round" counted_by_json "$build/tools/preview/a5preview" --json "$speed"
  measure cp "$round" counted_by_copy cp "$speed" "$data/copy.txt"
  rm -f "$data/copy.txt"
  measure copy_loop "$round" counted_by_copy dd if="$speed" of="$data/copy.txt" bs=64K status=none
done

say "memory: 1 MB, 1 GB and one 100 MB line"
sample_load
for size in small large one-line; do
  file=$data/$size/export.txt
  cat "$file" >/dev/null
  measure "reading_$size" 1 counted_by_stdout "$build/bench/a5readbench" "$file"
  measure "preview_table_$size" 1 counted_by_table "$build/tools/preview/a5preview" "$file"
  measure "preview_json_$size" 1 counted_by_json "$build/tools/preview/a5preview" --json "$file"
done

say "line reader and GetFields: Google Benchmark, $runs interleaved repetitions"
sample_load
reading_status=0
"$build/bench/reading_benchmarks" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_format=json \
  >"$results/reading.json" 2>"$results/reading.err" || reading_status=$?

rows=$results/rows
python3 - "$results" "$data" "$reading_status" >"$rows" <<'PY'
import collections, json, os, statistics, sys

folder, data, reading_status = sys.argv[1], sys.argv[2], int(sys.argv[3])
sizes = {name: os.path.getsize(f"{data}/{name}/export.txt") for name in ("speed", "small", "large", "one-line")}
speed_bytes = sizes["speed"]
figures = {}
for line in open(f"{folder}/figures"):
    name, wall, cpu, rss, status = line.split()
    # time counts in hundredths of a second.
    figures.setdefault(name, []).append((float(wall), max(float(cpu), 0.01), int(rss), int(status)))
counts = collections.defaultdict(dict)  # name -> round -> (records, bytes), None where not told
for line in open(f"{folder}/counts"):
    name, round_, records, bytes_ = line.split()
    counts[name][int(round_)] = tuple(None if v == "-" else int(v) for v in (records, bytes_))

# Why each failed contender failed: the first reason found.
failed = {}
def fail(name, reason):
    failed.setdefault(name, reason)

for name, runs in figures.items():
    for round_, run in enumerate(runs, 1):
        if run[3] != 0:
            fail(name, f"{name} exited with status {run[3]} (round {round_})")

def check_records(names, round_, exactly=None):
    # The records each contender read, against the others' (the count most of them read).
    told = {n: counts[n][round_][0] for n in names if n in counts and round_ in counts[n]}
    for n in names:
        if told.get(n) is None:
            fail(n, f"{n} told no count of records (round {round_})")
    known = {n: v for n, v in told.items() if v is not None}
    if not known:
        return
    usual, how_many = collections.Counter(known.values()).most_common(1)[0]
    if exactly is not None:
        usual = exactly
    elif how_many * 2 <= len(known) and len(set(known.values())) > 1:
        # No majority: none of them can be trusted.
        said = ", ".join(f"{n} {v}" for n, v in known.items())
        for n in known:
            fail(n, f"the records read differ: {said} (round {round_})")
        return
    for n, v in known.items():
        if v != usual:
            fail(n, f"{n} read {v} records, {'not' if exactly is not None else 'the others'} {usual} (round {round_})")
        elif v == 0:
            fail(n, f"{n} read no records (round {round_})")

def check_bytes(names, round_, size):
    # Whatever a contender tells of the bytes it read or copied is the whole export.
    for n in names:
        told = counts.get(n, {}).get(round_, (None, None))[1]
        if told is not None and told != size:
            fail(n, f"{n} read {told} bytes of {size} (round {round_})")

speed_names = ("reading", "libcsv", "python_csv", "preview_table", "preview_json", "cp", "copy_loop")
for round_ in sorted({r for n in speed_names for r in counts.get(n, {})}):
    # The records after the header. libcsv reads a quote inside a quoted text (one line in 200
    # of the generated exports has one) otherwise than the export's rule and Python's csv, and
    # joins lines; it is held to the bytes it read, and to reading some records.
    check_records(("reading", "python_csv", "preview_table", "preview_json"), round_)
    check_records(("libcsv",), round_)
    check_bytes(speed_names, round_, speed_bytes)
    for n in ("cp", "copy_loop"):
        if counts.get(n, {}).get(round_, (None, None))[1] is None:
            fail(n, f"{n} left no copy (round {round_})")
for size in ("small", "large", "one-line"):
    names = tuple(f"{n}_{size}" for n in ("reading", "preview_table", "preview_json"))
    check_records(names, 1, exactly=1 if size == "one-line" else None)
    check_bytes(names, 1, sizes[size])
if reading_status != 0:
    fail("reading_benchmarks", f"reading_benchmarks exited with status {reading_status}")

def med(name, i=1):
    return statistics.median(f[i] for f in figures[name])

def gbs(seconds):
    return speed_bytes / seconds / 1e9

def failures(names):
    return [failed[n] for n in names if n in failed]

def row(target, figure, baseline, ratio, goal, met, names):
    reasons = failures(names)
    if reasons:
        print(f"| {target} | FAILED: {'; '.join(reasons)} | - | - | {goal} | FAILED |")
    else:
        verdict = "-" if met is None else "met" if met() else "NOT MET"
        print(f"| {target} | {figure()} | {baseline()} | {ratio()} | {goal} | {verdict} |")

def info(target, figure, baseline, ratio, names):
    row(target, figure, baseline, ratio, "(for comparison)", None, names)

def human(size):
    return f"{size / 2**30:.0f} GiB" if size >= 2**30 else f"{size / 2**20:.0f} MiB"

size = f"{speed_bytes / 2**20:.0f} MiB export"
# Per-round ratios, then their median: each round's contenders ran one after another.
def ratio(ours, theirs):
    return statistics.median(t[1] / o[1] for o, t in zip(figures[ours], figures[theirs]))

row(f"4. Whole reading ({size}: pre-pass to file, lines, GetFields, fixdatetime) vs libcsv",
    lambda: f"{gbs(med('reading')):.2f} GB/s", lambda: f"libcsv {gbs(med('libcsv')):.2f} GB/s",
    lambda: f"{ratio('reading', 'libcsv'):.2f}x", ">= 4x",
    lambda: ratio("reading", "libcsv") >= 4, ("reading", "libcsv"))
row(f"4. Whole reading vs Python csv (read and write)", lambda: f"{gbs(med('reading')):.2f} GB/s",
    lambda: f"Python {gbs(med('python_csv')) * 1000:.0f} MB/s",
    lambda: f"{ratio('reading', 'python_csv'):.1f}x", ">= 20x",
    lambda: ratio("reading", "python_csv") >= 20, ("reading", "python_csv"))
info("Whole reading vs cp of the export (same filesystem)", lambda: f"{med('reading'):.2f} s",
     lambda: f"cp {med('cp'):.2f} s", lambda: f"{med('reading') / med('cp'):.1f}x the time",
     ("reading", "cp"))
info("Whole reading vs read/write copy loop (dd, 64 KiB)", lambda: f"{med('reading'):.2f} s",
     lambda: f"copy loop {med('copy_loop'):.2f} s",
     lambda: f"{med('reading') / med('copy_loop'):.1f}x the time", ("reading", "copy_loop"))
for form, flag in (("table", "preview_table"), ("--json", "preview_json")):
    row(f"6. Preview {form} to /dev/null ({size})", lambda: f"{gbs(med(flag)):.2f} GB/s",
        lambda: "-", lambda: "-", ">= 0.3 GB/s", lambda: gbs(med(flag)) >= 0.3, (flag,))
    row(f"6. Preview {form} vs Python csv (read and write)",
        lambda: f"{gbs(med(flag)) * 1000:.0f} MB/s",
        lambda: f"Python {gbs(med('python_csv')) * 1000:.0f} MB/s",
        lambda: f"{ratio(flag, 'python_csv'):.1f}x", ">= 10x",
        lambda: ratio(flag, "python_csv") >= 10, (flag, "python_csv"))

mib = 1024.0
def records(name):
    return f"{counts[name][1][0]:,} records"
for name, what in (("reading", "whole reading"), ("preview_table", "preview table"),
                   ("preview_json", "preview --json")):
    small, large = f"{name}_small", f"{name}_large"
    grow = lambda: med(large, 2) / mib - med(small, 2) / mib
    row(f"5. Peak RSS, {what}: {human(sizes['large'])} vs {human(sizes['small'])} export",
        lambda: f"{med(large, 2) / mib:.1f} MiB, {records(large)}",
        lambda: f"{med(small, 2) / mib:.1f} MiB, {records(small)}", lambda: f"{grow():+.1f} MiB",
        "<= +8 MiB", lambda: grow() <= 8, (small, large))
for name, what in (("reading", "whole reading"), ("preview_table", "preview table"),
                   ("preview_json", "preview --json")):
    one = f"{name}_one-line"
    row(f"5. One 100 MB line, {what}: read and parsed", lambda: f"peak RSS {med(one, 2) / mib:.0f} MiB",
        lambda: "line 95 MiB", lambda: f"{med(one, 2) / mib / 95.4:.1f}x the line",
        "read whole, one record", lambda: True, (one,))

def bench(name, key):
    report = json.load(open(f"{folder}/reading.json"))
    return next(b[key] for b in report["benchmarks"]
                if b.get("run_name") == name and b.get("aggregate_name") == "median")
reader = lambda: bench("BM_LineReaderInPlace", "bytes_per_second")
blocks = lambda: bench("BM_LineReaderBlocks", "bytes_per_second")
scan = lambda: bench("BM_MemchrScanForCR", "bytes_per_second")
row("3. Line reader in memory (views, read in place), 8 MB folded export",
    lambda: f"{reader() / 1e9:.2f} GB/s", lambda: f"memchr scan for CR {scan() / 1e9:.2f} GB/s",
    lambda: f"{reader() / scan():.2f}x", ">= 0.5x", lambda: reader() / scan() >= 0.5,
    ("reading_benchmarks",))
row("3. Line reader in memory, 64 KiB blocks copied as from a file",
    lambda: f"{blocks() / 1e9:.2f} GB/s", lambda: f"memchr scan for CR {scan() / 1e9:.2f} GB/s",
    lambda: f"{blocks() / scan():.2f}x", ">= 0.5x", lambda: blocks() / scan() >= 0.5,
    ("reading_benchmarks",))
fields = lambda: bench("BM_GetFields", "items_per_second")
quotes = lambda: bench("BM_MemchrScanForQuotes", "items_per_second")
info("GetFields per appointment line (record reused)", lambda: f"{1e9 / fields():.0f} ns/line",
     lambda: f"memchr scan for its quotes {1e9 / quotes():.0f} ns/line",
     lambda: f"{quotes() / fields():.2f}x", ("reading_benchmarks",))

for name in sorted(figures):
    walls = [f[0] for f in figures[name]]
    print(f"{name}: wall median {statistics.median(walls):.2f} s, cpu median {med(name):.2f} s",
          file=sys.stderr)
for reason in failed.values():
    print(f"FAILED: {reason}", file=sys.stderr)
PY

others=()
[[ -x bench/prepass-compare.sh ]] && others+=("bench/prepass-compare.sh $runs")
if $windows; then
  [[ -x bench/posting-compare.sh ]] && others+=("bench/posting-compare.sh $runs")
  [[ -x bench/wine-working-set.sh ]] && others+=("bench/wine-working-set.sh")
fi
for script in "${others[@]}"; do
  say "running $script"
  sample_load
  status=0
  $script >"$results/script.out" || status=$?
  if ((status != 0)); then
    say "$script failed ($status)"
    echo "| ${script%% *} | FAILED: ${script%% *} exited with status $status | - | - | - | FAILED |" >>"$rows"
    continue
  fi
  # Only their rows: a header or rule line of theirs would break the one table.
  grep '^|' "$results/script.out" | grep -v -e '^| *target *|' -e '^|[-: |]*|$' >>"$rows" || {
    echo "| ${script%% *} | FAILED: ${script%% *} printed no rows | - | - | - | FAILED |" >>"$rows"
  }
done
sample_load

# How, when, where and under what load the figures were taken.
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
simd=$(grep -m1 '^flags' /proc/cpuinfo | tr ' ' '\n' |
  grep -x -e avx2 -e avx512f -e avx512bw -e avx512_vbmi2 -e pclmulqdq -e vpclmulqdq | paste -sd, -)
memory=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
filesystem=$(df -T "$data" | awk 'NR == 2 { print $2 }')
system=$(. /etc/os-release && echo "$PRETTY_NAME")
libcsv=$(dpkg-query -W -f '${Version}' libcsv-dev 2>/dev/null || echo unknown)
tools="$(g++ -dumpfullversion 2>/dev/null | sed 's/^/g++ /'), $(python3 --version), libcsv $libcsv"
$windows && tools="$tools, $(wine --version 2>/dev/null || echo 'wine unknown')"
echo "- Run: \`bench/compare.sh --runs $runs --speed-size $speed_size --large-size $large_size$($windows && echo ' --windows')\`"
echo "- Date: $started to $(date -u '+%H:%M UTC'); commit $commit$( ((changes)) && echo " with $changes changed files not committed")"
echo "- Machine: $cpu ($simd), $(nproc) cores, $memory memory, $filesystem; $system; $tools"
echo "- Load average: $load_before (1, 5, 15 min) at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; 1-minute load at each step: $(paste -sd' ' "$results/load")"
echo
echo "| target | figure | baseline | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
# In the order of the targets' numbers; rows without one after them, as they came.
awk '{ n = 99; if (match($0, /^\| *[0-9]+\./)) n = substr($0, RSTART + 1, RLENGTH - 2) + 0; printf "%02d\t%s\n", n, $0 }' \
  "$rows" | sort -s -n -k1,1 | cut -f2-
