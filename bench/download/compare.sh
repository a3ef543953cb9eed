#!/usr/bin/env bash
# Compares the downloader with `curl --parallel --parallel-max 10`: both fetch the same files from one nginx
# on loopback into a fresh folder; wall times and peak memory (/usr/bin/time -v) in one run.
#   bench/download/compare.sh [DRIVER] [ROUNDS]
# DRIVER is the download_driver program (default: build/bench/download/download_driver); each set runs
# ROUNDS times (default 3), alternating the two, and the medians are compared.
set -euo pipefail

driver=${1:-build/bench/download/download_driver}
rounds=${2:-3}
[ -x "$driver" ] || { echo "compare.sh: no driver at $driver (build the download_driver target)" >&2; exit 2; }
driver=$(realpath "$driver")
command -v nginx >/dev/null || { echo "compare.sh: nginx is missing (scripts/setup installs it)" >&2; exit 2; }

work=$(mktemp -d /tmp/zorvik-download-bench-XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The files: random bytes, so nothing compresses or dedups, and their lists with sizes and SHA-256.
make_set() { # name count size
  local set=$1 count=$2 size=$3
  mkdir -p "$work/www/$set"
  python3 - "$work/www/$set" "$count" "$size" <<'PY'
import hashlib, os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(folder + ".list", "w") as listing:
    for i in range(count):
        name = f"f{i:04d}.bin"
        data = os.urandom(size)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        listing.write(f"{name} {size} {hashlib.sha256(data).hexdigest()}\n")
PY
}
echo "compare.sh: making the files in $work" >&2
make_set small 2000 $((64 * 1024))
make_set large 8 $((128 * 1024 * 1024))
# nginx's workers run as an unprivileged user.
chmod 755 "$work"
chmod -R a+rX "$work/www"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -sf -o /dev/null "$base/small/f0000.bin" && break; sleep 0.05; done

# Runs a command under /usr/bin/time -v; prints "seconds kibibytes".
measure() {
  local report="$work/time.txt" start end rss
  # time -v reports the peak memory; its wall clock has only centiseconds, so the script times it itself.
  start=$(date +%s%N)
  /usr/bin/time -v "$@" >/dev/null 2>"$report" || { cat "$report" >&2; return 1; }
  end=$(date +%s%N)
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $rss"
}

run_curl() { # set
  local out="$work/out-curl"
  rm -rf "$out" && mkdir -p "$out"
  awk -v base="$base/$1" -v out="$out" '{ printf "url = \"%s/%s\"\noutput = \"%s/%s\"\n", base, $1, out, $1 }' \
    "$work/www/$1.list" >"$work/curl.cfg"
  measure curl -sS --fail --parallel --parallel-max 10 --config "$work/curl.cfg"
}

run_driver() { # set
  local out="$work/out-driver"
  rm -rf "$out" && mkdir -p "$out"
  measure "$driver" "$out" "$base/$1" "$work/www/$1.list"
  # The downloader verifies every file itself; a look at one of them shows it wrote the right bytes.
  cmp -s "$out/f0000.bin" "$work/www/$1/f0000.bin" || { echo "compare.sh: driver output differs" >&2; return 1; }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-6s %6s %10s %10s %9s %9s %12s %12s %8s\n' set files curl_s ours_s curl_MB/s ours_MB/s curl_peakKiB ours_peakKiB speedup
for set in small large; do
  : >"$work/curl.txt"
  : >"$work/ours.txt"
  for _ in $(seq "$rounds"); do
    run_curl "$set" >>"$work/curl.txt"
    run_driver "$set" >>"$work/ours.txt"
  done
  files=$(wc -l <"$work/www/$set.list")
  bytes=$(awk '{ s += $2 } END { print s }' "$work/www/$set.list")
  curl_s=$(cut -d' ' -f1 "$work/curl.txt" | median)
  ours_s=$(cut -d' ' -f1 "$work/ours.txt" | median)
  curl_kib=$(cut -d' ' -f2 "$work/curl.txt" | sort -n | tail -1)
  ours_kib=$(cut -d' ' -f2 "$work/ours.txt" | sort -n | tail -1)
  awk -v set="$set" -v files="$files" -v bytes="$bytes" -v c="$curl_s" -v o="$ours_s" -v ck="$curl_kib" -v ok="$ours_kib" \
    'BEGIN { printf "%-6s %6d %10.3f %10.3f %9.0f %9.0f %12d %12d %7.2fx\n", set, files, c, o, bytes / c / 1e6, bytes / o / 1e6, ck, ok, c / o }'
done
echo "goals: speedup >= 1.2x (small) and >= 1.5x (large); peak memory < 65536 KiB in both (medians of $rounds rounds, worst peak)"
