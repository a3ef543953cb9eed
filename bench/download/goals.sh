#!/usr/bin/env bash
# Every goal of a fast start, two builds side by side in one run, and one table of them: goal, before,
# after, met. Runs, in this order:
#   warm_start.sh   20,000 cached bundles against the boot bundle alone: the cost per cached bundle
#   compare.sh      --launcher on loopback against curl and cp -r, on GOALS_CORES (taskset) and on the
#                   whole machine, BEFORE then BUILD
#   window_cpu.sh   the window's CPU during a download on the software renderer, and headless
#   links.sh        warm, box, fibre, 4g, download, slow over both protocols, ROUNDS rounds; then
#                   outage20 and outage75 over HTTP, one round (each is a download plus its outage)
# Needs root (links.sh makes network namespaces) and what those scripts need (scripts/setup installs it).
#   bench/download/goals.sh BUILD BEFORE [ROUNDS]
# BUILD and BEFORE are build folders with the launcher, the content tool and the sample content built;
# ROUNDS (default 3) is the number of runs each median of links.sh, compare.sh and window_cpu.sh takes
# (warm_start.sh takes three times as many). GOALS_CORES: the cores of the 4-core runs (default 0-3).
# GOALS_LOGS=DIR keeps every script's output and every launcher run's log there.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/download/goals.sh BUILD BEFORE [ROUNDS]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
before=$(realpath "$2")
rounds=${3:-3}
cores=${GOALS_CORES:-0-3}
[ "$(id -u)" -eq 0 ] || { echo "goals.sh: needs root (links.sh makes network namespaces)" >&2; exit 2; }
out=$(mktemp -d /tmp/zorvik-goals-XXXXXX)
trap 'rm -rf "$out"' EXIT
logs=${GOALS_LOGS:-}
[ -n "$logs" ] && mkdir -p "$logs"

# Runs a step, keeps its output as NAME.txt and shows it as it comes. A step that fails leaves its goals
# without a figure in the table; the other steps still run.
step() { # name command...
  local name=$1 began=$SECONDS
  shift
  echo "## $name: $*"
  "$@" 2>&1 | tee "$out/$name.txt" || echo "goals.sh: $name failed"
  [ -n "$logs" ] && cp "$out/$name.txt" "$logs/"
  echo "## $name took $((SECONDS - began)) s"
  echo
}

# Each warm start takes about a second: more rounds cost little and steady the cost per bundle.
step warm_start "$here/warm_start.sh" "$build" "$((rounds * 3))" "$before"
for name in before after; do
  [ "$name" = before ] && folder=$before || folder=$build
  step "compare-cores-$name" env SETS="small large" taskset -c "$cores" "$here/compare.sh" --launcher "$folder" "$rounds"
  step "compare-all-$name" env SETS="small large" "$here/compare.sh" --launcher "$folder" "$rounds"
done
step window "$here/window_cpu.sh" "$build" "$before" "$rounds"
step links env LINKS_LOGS="${logs:+$logs/links}" LINKS_CASES="warm box fibre 4g download slow" \
  "$here/links.sh" "$build" "$before" "$rounds"
step outages env LINKS_LOGS="${logs:+$logs/links}" LINKS_PROTOS=http LINKS_CASES="outage20 outage75" \
  "$here/links.sh" "$build" "$before" 1

echo "## goals (ROUNDS $rounds, 4 cores: $cores; the run took $((SECONDS / 60)) min $((SECONDS % 60)) s)"
python3 - "$out" "$cores" <<'PY'
import os, re, sys
out, cores = sys.argv[1], sys.argv[2]

def text(name):
    try:
        with open(os.path.join(out, name + ".txt")) as file:
            return file.read()
    except FileNotFoundError:
        return ""

rows = []
def row(goal, was, now, met):
    rows.append((goal, was, now, "-" if met is None else ("yes" if met else "no")))

# A goal whose step failed, or whose runs did not end, gets a row without a figure.
def goal(name, figures):
    try:
        figures()
    except (KeyError, TypeError, ValueError, IndexError, ZeroDivisionError):
        row(name, "no figure", "no figure", False)

def seconds(value, limit=None):
    if value == float("inf"):
        return "did not end"
    return f"{value / limit:.2f}x ({value:.2f} s)" if limit else f"{value:.3f} s"

# links.sh: "case proto before after" rows, "state NAME before after ms" rows.
links = {}
states = {}
for name in ("links", "outages"):
    for line in text(name).splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0] == "state":
            states[fields[1]] = (float(fields[2]) if fields[2] != "-" else None, float(fields[3]))
        elif len(fields) == 4 and not line.startswith("#") and fields[0] != "case":
            links[fields[0], fields[1]] = tuple(None if v == "-" else float(v) for v in fields[2:])

def ms(value):
    return f"{value * 1000:.0f} ms"

def warm_start():
    was, now = links["warm", "http"]
    row('warm start to "开始游戏！", sample, loopback: <= 200 ms', ms(was), ms(now), now <= 0.2)
goal('warm start to "开始游戏！", sample, loopback: <= 200 ms', warm_start)

def one_get_states():
    one_get = [s for s in ("FsmCheckNetwork", "FsmCheckForceUpdate", "FsmCheckVersion", "FsmUpdateVersion",
                           "FsmUpdateManifest") if s in states]
    slowest_was = max(one_get, key=lambda s: states[s][0] or 0)
    slowest_now = max(one_get, key=lambda s: states[s][1])
    row("each one-GET state of a warm start (loopback): <= 25 ms",
        f"{states[slowest_was][0]:.0f} ms ({slowest_was})", f"{states[slowest_now][1]:.0f} ms ({slowest_now})",
        states[slowest_now][1] <= 25)
goal("each one-GET state of a warm start (loopback): <= 25 ms", one_get_states)

warm = text("warm_start")
def cached_bundles():
    at = {int(m[1]): (float(m[2]), float(m[3]))
          for m in re.finditer(r"^(\d+) cached bundles\s+(\S+)\s+(\S+)", warm, re.M)}
    brief = float(re.search(r"^per cached bundle, \(after - before\) / 20000 at 20000 bundles: (\S+) us", warm,
                            re.M)[1])
    row("cached bundles, 20,000: (after - before) / 20,000 <= +0.5 us", f"{at[20000][0]:.3f} s",
        f"{at[20000][1]:.3f} s, {brief:+.2f} us a bundle", brief <= 0.5)
goal("cached bundles, 20,000: (after - before) / 20,000 <= +0.5 us", cached_bundles)
for what, label in (("", "wall"), ("CPU ", "CPU")):
    name = f"{label} time per cached bundle (20,000 against 0 cached): after <= before + 0.5 us"
    def per_bundle():
        slope = re.search(f"^{what}per cached bundle: before (\\S+) us, after (\\S+) us, after - before (\\S+) us",
                          warm, re.M)
        row(name, f"{float(slope[1]):.2f} us", f"{float(slope[2]):.2f} us ({float(slope[3]):+.2f})",
            float(slope[3]) <= 0.5)
    goal(name, per_bundle)

for proto in ("http", "https"):
    name = f"start to the download box, 150 ms / 3 Mbit/s / 2 %, {proto.upper()}: <= 0.9 s"
    def box():
        was, now = links["box", proto]
        row(name, seconds(was), seconds(now), now <= 0.9)
    goal(name, box)

name = "HTTPS download against HTTP/1.1, 40 ms / 20 Mbit/s / 0.5 %, reno: <= 1.1x"
def https_against_http():
    (was_h, now_h), (was_s, now_s) = links["download", "http"], links["download", "https"]
    row(name, f"{was_s / was_h:.2f}x", f"{now_s / now_h:.2f}x", now_s / now_h <= 1.1)
goal(name, https_against_http)

def compare(name):
    found = {}
    for line in text(name).splitlines():
        fields = line.split()
        if fields and fields[0] in ("small", "large") and len(fields) == 11:
            found[fields[0]] = (float(fields[8].rstrip("x")), float(fields[10].rstrip("x")))
    return found
def core_count(cpu_list):
    count = 0
    for cpu_range in cpu_list.split(","):
        first, _, last = cpu_range.partition("-")
        count += int(last or first) - int(first) + 1
    return count
for where, label in (("cores", f"{core_count(cores)} cores ({cores})"), ("all", "whole machine")):
    was, now = compare(f"compare-{where}-before"), compare(f"compare-{where}-after")
    for name, set_, column, least in ((f"2,000 x 64 KiB on loopback, {label}: >= 2x curl", "small", 0, 2),
                                      (f"2,000 x 64 KiB on loopback, {label}: >= 0.75x cp -r", "small", 1, 0.75),
                                      (f"8 x 128 MiB on loopback, {label}: >= 2x curl", "large", 0, 2)):
        def loopback():
            row(name, f"{was[set_][column]:.2f}x", f"{now[set_][column]:.2f}x", now[set_][column] >= least)
        goal(name, loopback)

links_named = {"fibre": "fibre, 10 ms / 100 Mbit/s", "4g": "4G, 50 ms / 15 Mbit/s / 0.1 %",
               "download": "40 ms / 20 Mbit/s / 0.5 %", "slow": "150 ms / 3 Mbit/s / 2 %",
               "outage20": "4G with a 20 s outage", "outage75": "4G with a 75 s outage"}
for case, label in links_named.items():
    for proto in ("http", "https"):
        if proto == "https" and case.startswith("outage"):
            continue
        name = f"download over {label}, {proto.upper()}: <= 1.1x the limit"
        def download():
            limit = links[case, "limit"][1]
            was, now = links[case, proto]
            row(f"{name} ({limit:.2f} s)", seconds(was, limit), seconds(now, limit), now / limit <= 1.1)
        goal(name, download)

window = {}
for line in text("window").splitlines():
    match = re.match(r"download at (\S+)/connection, (window|headless)\s+(\S+)\s+(\S+)", line)
    if match:
        window[match[2]] = (match[1], float(match[3]), float(match[4]))
name = "window during a download, software renderer: <= 10 % of a core"
def window_cpu():
    rate, was, now = window["window"]
    row(f"window during a download ({rate}/connection), software renderer: <= 10 % of a core", f"{was:.1f} %",
        f"{now:.1f} %", now <= 10)
    rate, was, now = window["headless"]
    row("the same download headless (no window; for comparison)", f"{was:.1f} %", f"{now:.1f} %", None)
goal(name, window_cpu)

widths = [max(len(r[i]) for r in rows + [("goal", "before", "after", "met")]) for i in range(4)]
def line(cells):
    print("| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |")
line(("goal", "before", "after", "met"))
line(tuple("-" * w for w in widths))
for r in rows:
    line(r)
PY
