#!/usr/bin/env bash
# The launcher over emulated player links: a client and a server network namespace joined through a third
# one that holds the wire (two bridges, a tap on each, vde_switch and wirefilter between the taps for delay
# and bandwidth, nftables in the server's namespace for loss, reno as the server's congestion control), and
# nginx in the server's namespace over HTTP/1.1 (port 80) and HTTPS with HTTP/2 (port 443, TLS 1.3, a CA of
# this run's own, which the launcher trusts through a private copy of the system's CA file in its own mount
# namespace). Needs root. Removes every namespace, process and file it made when it ends.
#
#   bench/download/links.sh [BUILD] [BEFORE] [ROUNDS]
#
# BUILD (default build) and BEFORE (another build folder, or a copy of the last main's apps/launcher/
# zorvik-launcher, apps/content/zorvik-content and sample-content) are measured side by side, alternating,
# medians of ROUNDS runs (default 5); each serves content its own content tool built from the same sources.
# Both keep their trust state in the run's own folder. With LINKS_LOGS=DIR every run's output (stdout and
# stderr, each line after the milliseconds since the start; pass -v through ARGS... below for the debug
# lines) is kept in DIR/CASE-PROTO-BUILD.log. LINKS_PROTOS picks the protocols of the launcher's cases
# (default "http https"). LINKS_CASES picks cases (default "box download"):
#   box       process start to the download box ("发现内容更新…") of the sample content on a fresh cache,
#             on a 150 ms round trip, 3 Mbit/s, 2 % loss
#   fibre, 4g, download, slow
#             the tip "开始下载补丁文件！" to the tip "清理未使用的缓存文件！" for ten files sized to the link,
#             so that each takes 10 to 17 s at the link's rate; "limit" is their bytes over the bandwidth:
#               fibre     10 ms round trip, 100 Mbit/s, no loss           10 x 12 MiB
#               4g        50 ms round trip, 15 Mbit/s, 0.1 % loss         10 x 2 MiB
#               download  40 ms round trip, 20 Mbit/s, 0.5 % loss         10 x 4 MiB
#               slow      150 ms round trip, 3 Mbit/s, 2 % loss           10 x 384 KiB
#   outage20, outage75
#             the 4g case, with the wire dropping every IP frame for 20 s (75 s) from 3 s after the download
#             began, then carrying again: the download must resume and end with every file verified;
#             "limit" is the bytes over the bandwidth plus the outage. 75 s is longer than the downloader's
#             60 s of silence, so there the attempts under way fail and are retried with a range.
#   warm      on loopback (nginx on 127.0.0.1 in the client's namespace): process start to the tip "开始游戏！"
#             of the sample on a filled cache (nothing to download), and each patch state's time (its -v line)
#   streams   the download case's files through BUILD/bench/download/download_driver (the downloader
#             alone) on its link, over HTTP/1.1 and over HTTP/2 with 1, 2, 3 and 100 streams per connection
#   confirm   the downloader alone (BUILD's download_driver) made 2 s before it begins, as while the download
#             box waits for the player, for 10 x 8 KiB on the 150 ms link of "box": from Begin to the first
#             byte ("confirm_1st") and to the download's end ("confirm"); before_s connects at Begin, after_s
#             with the connections opened while it waited; "quick_1st" and "quick" the same for a downloader
#             that begins at once (a player quicker than the handshakes, or --yes)
# Every row is "case proto before after" (seconds; "state" rows in ms; a "limit" row's value stands in the
# after column). A run that does not reach its end ends the script with an error.
set -euo pipefail
build=$(realpath "${1:-build}")
before=${2:+$(realpath "$2")}
rounds=${3:-5}
builds=("$build" ${before:+"$before"})
for folder in "${builds[@]}"; do
  for program in "$folder/apps/launcher/zorvik-launcher" "$folder/apps/content/zorvik-content"; do
    [ -x "$program" ] || { echo "links.sh: no $program" >&2; exit 2; }
  done
  [ -d "$folder/sample-content" ] || { echo "links.sh: no $folder/sample-content (build zorvik_sample_content)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "links.sh: needs root (network namespaces)" >&2; exit 2; }
for tool in vde_switch wirefilter nft ethtool nginx openssl; do
  command -v "$tool" >/dev/null || { echo "links.sh: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

prefix=zlk$$
cli=$prefix-cli srv=$prefix-srv wire=$prefix-wire
server_ip=10.231.$((RANDOM % 250)).1
client_ip=${server_ip%.1}.2
work=$(mktemp -d /tmp/zorvik-links-XXXXXX)
chmod 755 "$work"
mkdir "$work/logs"

cleanup() {
  for ns in "$cli" "$srv" "$wire"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
  done
  sleep 0.2
  for ns in "$cli" "$srv" "$wire"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  [ -n "${LINKS_LOGS:-}" ] && mkdir -p "$LINKS_LOGS" && cp "$work"/logs/*.log "$LINKS_LOGS/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

in_cli() { ip netns exec "$cli" "$@"; }
in_srv() { ip netns exec "$srv" "$@"; }
in_wire() { ip netns exec "$wire" "$@"; }

make_network() {
  ip netns add "$cli"
  ip netns add "$srv"
  ip netns add "$wire"
  ip link add c0 netns "$cli" type veth peer name c1 netns "$wire"
  ip link add s0 netns "$srv" type veth peer name s1 netns "$wire"
  ip -n "$cli" addr add "$client_ip/24" dev c0
  ip -n "$srv" addr add "$server_ip/24" dev s0
  for ns in "$cli" "$srv" "$wire"; do ip -n "$ns" link set lo up; done
  ip -n "$cli" link set c0 up
  ip -n "$srv" link set s0 up
  in_wire ip tuntap add tapa mode tap
  in_wire ip tuntap add tapb mode tap
  in_wire ip link add bra type bridge
  in_wire ip link add brb type bridge
  in_wire ip link set c1 master bra
  in_wire ip link set tapa master bra
  in_wire ip link set s1 master brb
  in_wire ip link set tapb master brb
  for device in c1 s1 tapa tapb bra brb; do in_wire ip link set "$device" up; done
  # nftables sees what the stack hands the device: without segmentation offloads that is one packet per
  # segment, so a loss rate is a rate per packet and not per 64 KiB burst.
  in_srv ethtool -K s0 tso off gso off gro off >/dev/null
  in_cli ethtool -K c0 tso off gso off gro off >/dev/null
  in_srv sysctl -qw net.ipv4.tcp_congestion_control=reno
  # Fast Open for servers too (Linux's default offers it to clients only), as docs/publishing.md advises.
  in_srv sysctl -qw net.ipv4.tcp_fastopen=3
  in_srv nft add table inet loss
}

# Sets the wire: round trip in ms, bandwidth in bytes/s, loss in percent (both directions each).
set_link() {
  local rtt=$1 bandwidth=$2 loss=$3
  # Only the switch and the filter run in the wire's namespace.
  ip netns pids "$wire" | xargs -r kill 2>/dev/null || true
  sleep 0.2
  rm -rf "$work/switch"
  in_wire vde_switch --daemon --hub --tap tapa --sock "$work/switch" --pidfile "$work/switch.pid" \
    </dev/null >"$work/switch.log" 2>&1
  in_wire setsid -f sh -c "sleep infinity | wirefilter -v $work/switch:tap://tapb -d $((rtt / 2)) -b $bandwidth" \
    </dev/null >"$work/wirefilter.log" 2>&1
  in_srv nft flush table inet loss
  in_srv nft add chain inet loss out '{ type filter hook output priority 0; }'
  in_srv nft add chain inet loss in '{ type filter hook input priority 0; }'
  local per10k
  per10k=$(awk -v p="$loss" 'BEGIN { printf "%d", p * 100 }')
  if [ "$per10k" -gt 0 ]; then
    in_srv nft add rule inet loss out numgen random mod 10000 '<' "$per10k" counter drop
    in_srv nft add rule inet loss in numgen random mod 10000 '<' "$per10k" counter drop
  fi
  local _
  for _ in $(seq 100); do
    in_cli bash -c ": </dev/tcp/$server_ip/80" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "links.sh: the link does not carry" >&2
  return 1
}

make_certificates() {
  local tls=$work/tls
  mkdir -p "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=links bench CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$server_ip" \
    -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:%s,IP:127.0.0.1\n' "$server_ip" >"$tls/san.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/san.ext" -out "$tls/server.pem" 2>/dev/null
  cat /etc/ssl/certs/ca-certificates.crt "$tls/ca.pem" >"$tls/bundle.pem"
}

start_nginx() { # root [loopback]
  local conf=$work/nginx address=$server_ip run=in_srv
  if [ -n "${2:-}" ]; then address=127.0.0.1 run=in_cli; fi
  mkdir -p "$conf/logs"
  cat >"$conf/nginx.conf" <<CONF
daemon off;
worker_processes 4;
error_log $conf/logs/error.log;
pid $conf/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $conf/body;
  proxy_temp_path $conf/proxy;
  fastcgi_temp_path $conf/fastcgi;
  uwsgi_temp_path $conf/uwsgi;
  scgi_temp_path $conf/scgi;
  server {
    listen $address:80 fastopen=256;
    listen $address:443 ssl http2 fastopen=256;
    # nginx 1.22 offers at most TLS 1.2, whose handshake takes a round trip more.
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_certificate $work/tls/server.pem;
    ssl_certificate_key $work/tls/server.key;
    root $1;
    include $(cd "$(dirname "$0")/../../docs/nginx" && pwd)/zorvik-content.conf;
  }
}
CONF
  $run setsid -f nginx -p "$conf" -c "$conf/nginx.conf" </dev/null >"$conf/logs/stdout.log" 2>&1
  # Over the wire, set_link waits until the link carries.
  [ "$address" = 127.0.0.1 ] || return 0
  local _
  for _ in $(seq 100); do
    in_cli bash -c ": </dev/tcp/$address/80" 2>/dev/null && return 0
    sleep 0.05
  done
}

stop_nginx() {
  [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
  sleep 0.3
}

# A file set's source: ten random files of SIZE bytes, each a bundle that only host mode downloads, beside
# the assets the launcher needs to reach its home scene; built by every build's content tool below.
make_set_source() { # set size
  local source=$work/source-$1
  mkdir -p "$source/files"
  printf '[]' >"$source/AOTDLLList.json"
  printf '[]' >"$source/HotUpdateDLLList.json"
  printf '{"format": 1, "objects": []}' >"$source/HomeScene.json"
  printf '1.0.0' >"$source/VERSION.txt"
  python3 - "$source" "$2" <<'PY'
import json, os, sys
source, size = sys.argv[1], int(sys.argv[2])
boot = [{"location": name, "kind": kind, "file": name + ".json"}
        for name, kind in (("AOTDLLList", "raw"), ("HotUpdateDLLList", "raw"), ("HomeScene", "scene"))]
bundles = [{"name": "boot", "storage": "plain", "builtin": False, "assets": boot}]
for i in range(10):
    with open(f"{source}/files/f{i:02d}.bin", "wb") as out:
        out.write(os.urandom(size))
    bundles.append({"name": f"f{i:02d}", "storage": "plain", "builtin": False,
                    "assets": [{"location": f"files/{i}", "kind": "raw", "file": f"files/f{i:02d}.bin"}]})
with open(source + "/content.json", "w") as content:
    json.dump({"format": 1, "package": "DefaultPackage", "bundles": bundles}, content)
PY
}

# A source as each build's content tool lays it out, in $work/www/SET-NAME/{server,builtin} (NAME: after,
# before); the sample's source is the build's own sample-content.
build_set() { # set [source-size]
  local name folder source
  [ -d "$work/www/$1-after" ] && return 0
  [ -n "${2:-}" ] && make_set_source "$1" "$2"
  for name in after before; do
    [ "$name" = before ] && [ -z "$before" ] && continue
    [ "$name" = before ] && folder=$before || folder=$build
    source=$work/source-$1
    [ "$1" = sample ] && source=$folder/sample-content
    "$folder/apps/content/zorvik-content" build "$source" "$work/www/$1-$name" >"$work/content.log" 2>&1 ||
      { cat "$work/content.log" >&2; return 1; }
  done
  rm -rf "$work/source-$1"
  chmod -R a+rX "$work/www"
}

# The bytes the launcher downloads of a set: every bundle that the server holds.
set_bytes() { # set
  du -cb "$work/www/$1-after/server/CDN/PC/DefaultPackage/Default/"*/*.bundle | tail -1 | cut -f1
}

# The download set's files (NAME SIZE SHA256 a line) for the downloader alone, below $download_root.
list_download() {
  local server=$work/www/download-after/server
  download_root=download-after/server/CDN/PC/DefaultPackage/Default/$(cat "$server/CDN/PC/DefaultPackage/Default/VERSION.txt")
  python3 - "$work/www/$download_root" >"$work/download.list" <<'PY'
import json, sys
version = open(sys.argv[1] + "/DefaultPackage.version").read()
with open(f"{sys.argv[1]}/DefaultPackage_{version}.json") as source:
    for bundle in json.load(source)["bundles"]:
        print(bundle["file"], bundle["size"], bundle["sha256"])
PY
}

# Scripts that take the wire down and up again, for the harness below to run. Down, every IP frame between
# its bridges' ports is dropped and ARP still answers, as when a mobile signal or the route beyond the first
# hop is lost: both hosts' stacks see nothing but silence, never an error. (Dropping ARP too would fail
# each host's neighbour entry after a few seconds, and every new connection at once from then on, as on a
# cable pulled out of a switch, rather than a link gone silent.)
make_outage_scripts() {
  printf '#!/bin/sh\nexec ip netns exec %s nft -f - <<NFT\n%s\nNFT\n' "$wire" \
    'table bridge outage { chain pass { type filter hook forward priority 0; ether type { ip, ip6 } drop; }; }' \
    >"$work/wire-down"
  printf '#!/bin/sh\nexec ip netns exec %s nft delete table bridge outage\n' "$wire" >"$work/wire-up"
  chmod +x "$work/wire-down" "$work/wire-up"
}

# Runs one launcher in the client's namespace, with the run's CA trusted beside the system's, and prints
# the seconds from its start to the line MARK (or between the lines MARK and END). With outage="AT FOR" the
# wire goes down AT seconds after MARK for FOR seconds.
run_launcher() { # log launcher builtin url mark end args...
  local log=$1 launcher=$2 builtin=$3 url=$4 mark=$5 end=$6
  shift 6
  [ -n "${keep_cache:-}" ] || rm -rf "$work/cache"
  in_cli unshare -m --propagation private sh -c \
    'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' "$work/tls/bundle.pem" \
    env XDG_STATE_HOME="$work/state/$(cksum <<<"$launcher $builtin" | cut -d' ' -f1)" OUTAGE="${outage:-}" \
    python3 - "$mark" "$end" "$work/logs/$log" "$work" "$launcher" --headless --builtin "$builtin" --host "$url" \
    --cache "$work/cache" "$@" <<'PY'
import os, selectors, subprocess, sys, time
mark, end, log, work, *command = sys.argv[1:]
outage = [float(value) for value in os.environ["OUTAGE"].split()]
start = time.monotonic()
marks = {}
launcher = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
# Every line of both streams goes to the log with the milliseconds since the start.
lines, pending = [], {launcher.stdout: b"", launcher.stderr: b""}
streams = selectors.DefaultSelector()
for stream in pending:
    streams.register(stream, selectors.EVENT_READ)
# The outage's steps, (when, script, what the log says), once MARK has been seen.
steps = []
while pending and not (mark in marks and (not end or end in marks)):
    now = time.monotonic()
    while steps and steps[0][0] <= now:
        _, script, said = steps.pop(0)
        subprocess.run([os.path.join(work, script)], check=True)
        lines.append(f"{(time.monotonic() - start) * 1000:8.1f} --- links.sh: {said}")
    for key, _ in streams.select(timeout=max(0.0, steps[0][0] - now) if steps else None):
        data = os.read(key.fileobj.fileno(), 65536)
        now = time.monotonic()
        if not data:
            streams.unregister(key.fileobj)
            del pending[key.fileobj]
            continue
        pending[key.fileobj] += data
        *complete, pending[key.fileobj] = pending[key.fileobj].split(b"\n")
        for raw in complete:
            line = raw.decode(errors="replace")
            lines.append(f"{(now - start) * 1000:8.1f} {line}")
            for wanted in (mark, end):
                if wanted and key.fileobj is launcher.stdout and line.startswith(wanted):
                    marks.setdefault(wanted, now)
        if outage and mark in marks:
            at, length = outage
            steps = [(marks[mark] + at, "wire-down", f"the wire drops every IP frame for {length:g} s"),
                     (marks[mark] + at + length, "wire-up", "the wire carries again")]
            outage = []
launcher.terminate()
launcher.wait()
# A wire left down by a launcher that ended early would spoil the next run.
if len(steps) == 1:
    subprocess.run([os.path.join(work, "wire-up")], check=True)
with open(log, "a") as out:
    out.write("\n".join(lines + ["", ""]))
if mark not in marks or (end and end not in marks):
    sys.exit(f"links.sh: {command[0]} did not reach {mark!r} {end!r}")
print(f"{(marks[end] - marks[mark]) if end else (marks[mark] - start):.3f}")
PY
}

# What the link gives one connection: curl's connect time (a round trip) and its speed over HTTP/1.1 for
# PATH (served by the nginx of the case).
check_link() { # label path
  in_cli curl -sS -o /dev/null -w '%{time_connect} %{speed_download}\n' "http://$server_ip/$2" |
    awk -v l="$1" '{ printf "# link %s: connect %.0f ms, one HTTP/1.1 connection %.1f Mbit/s\n", l, $1 * 1000, $2 * 8 / 1e6 }'
}

# A run that did not end counts as "inf", slower than any that did.
source "$(dirname "$0")/median.sh"

# The downloader alone, its seconds for the download set over `url` with `streams` per connection.
run_driver() { # url streams
  rm -rf "$work/driver-cache"
  mkdir -p "$work/driver-cache"
  in_cli unshare -m sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' \
    "$work/tls/bundle.pem" python3 -c '
import subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
print(f"{time.monotonic() - start:.3f}")' \
    "$build/bench/download/download_driver" "$work/driver-cache" "$1/$download_root" "$work/download.list" "$2"
}

# The confirm case's files (NAME SIZE SHA256 a line in $work/confirm.list), served under /confirm.
make_confirm_files() {
  mkdir -p "$work/www/confirm"
  local i
  for i in $(seq -w 0 9); do
    head -c 8192 /dev/urandom >"$work/www/confirm/c$i.bin"
  done
  (cd "$work/www/confirm" && for f in c*.bin; do echo "$f $(stat -c %s "$f") $(sha256sum "$f" | cut -d' ' -f1)"; done) \
    >"$work/confirm.list"
}

# The downloader alone over `url`, made `wait` seconds before it begins ("preopen:SECONDS" opens its
# connections meanwhile): prints the seconds from Begin to the first byte and to the end.
run_confirm() { # url wait
  rm -rf "$work/driver-cache"
  mkdir -p "$work/driver-cache"
  in_cli unshare -m sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' \
    "$work/tls/bundle.pem" "$build/bench/download/download_driver" "$work/driver-cache" "$1/confirm" \
    "$work/confirm.list" 0 "$2"
}

# Prints "label proto median" rows for each build, the builds alternating round by round.
measure() { # label kind mark end args...
  local label=$1 kind=$2 mark=$3 end=$4
  shift 4
  local proto name folder
  for proto in ${LINKS_PROTOS:-http https}; do
    : >"$work/after.txt"
    : >"$work/before.txt"
    for _ in $(seq "$rounds"); do
      for name in after before; do
        [ "$name" = before ] && [ -z "$before" ] && continue
        [ "$name" = before ] && folder=$before || folder=$build
        run_launcher "$label-$proto-$name.log" "$folder/apps/launcher/zorvik-launcher" \
          "$work/www/$kind-$name/builtin" "$proto://$server_ip/$kind-$name/server" "$mark" "$end" "$@" \
          >>"$work/$name.txt" || echo inf >>"$work/$name.txt"
      done
    done
    printf '%-9s %-6s %9s %9s\n' "$label" "$proto" \
      "$([ -n "$before" ] && median %.3f <"$work/before.txt" || echo -)" "$(median %.3f <"$work/after.txt")"
  done
}

# One download case: the set SET of ten files of SIZE bytes over a link, with the limit beside it.
download_case() { # case set size rtt bandwidth loss label
  local case=$1 set=$2 size=$3 rtt=$4 bandwidth=$5 loss=$6 label=$7
  build_set "$set" "$size"
  start_nginx "$work/www"
  set_link "$rtt" "$bandwidth" "$loss"
  check_link "$label" "$(cd "$work/www" && find "$set-after/server" -name 'f00_*.bundle' | head -1)"
  measure "$case" "$set" "开始下载补丁文件！" "清理未使用的缓存文件！" --yes -v
  local length=0
  [ -n "${outage:-}" ] && length=${outage#* }
  awk -v c="$case" -v b="$(set_bytes "$set")" -v w="$bandwidth" -v o="$length" \
    'BEGIN { printf "%-9s %-6s %9s %9.3f\n", c, "limit", "-", b / w + o }'
  stop_nginx
}

make_network
make_certificates
make_outage_scripts
build_set sample

printf '%-9s %-6s %9s %9s\n' case proto before_s after_s
for case in ${LINKS_CASES:-box download}; do
  case $case in
    box)
      start_nginx "$work/www"
      set_link 150 375000 2
      check_link "150 ms, 3 Mbit/s, 2 %" "$(cd "$work/www" && find sample-after -name '*.bundle' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)"
      measure box sample "发现内容更新" "" -v
      stop_nginx
      ;;
    fibre) download_case fibre fibre $((12 << 20)) 10 12500000 0 "10 ms, 100 Mbit/s, no loss" ;;
    4g) download_case 4g 4g $((2 << 20)) 50 1875000 0.1 "50 ms, 15 Mbit/s, 0.1 %" ;;
    download) download_case download download $((4 << 20)) 40 2500000 0.5 "40 ms, 20 Mbit/s, 0.5 %" ;;
    slow) download_case slow slow $((384 << 10)) 150 375000 2 "150 ms, 3 Mbit/s, 2 %" ;;
    outage20 | outage75)
      outage="3 ${case#outage}"
      download_case "$case" 4g $((2 << 20)) 50 1875000 0.1 "50 ms, 15 Mbit/s, 0.1 %, out for ${case#outage} s"
      outage=
      ;;
    streams)
      [ -x "$build/bench/download/download_driver" ] || { echo "links.sh: no download_driver in $build" >&2; exit 2; }
      build_set download $((4 << 20))
      list_download
      start_nginx "$work/www"
      set_link 40 2500000 0.5
      check_link "40 ms, 20 Mbit/s, 0.5 %" "$download_root/$(sort -k2 -n "$work/download.list" | tail -1 | cut -d' ' -f1)"
      for variant in http:1 https:1 https:2 https:3 https:100; do
        : >"$work/driver.txt"
        for _ in $(seq "$rounds"); do
          run_driver "${variant%%:*}://$server_ip" "${variant#*:}" >>"$work/driver.txt"
        done
        [ "${variant%%:*}" = http ] && label=http1.1 || label="h2x${variant#*:}"
        printf '%-9s %-6s %9s %9s\n' streams "$label" - "$(median %.3f <"$work/driver.txt")"
      done
      stop_nginx
      ;;
    confirm)
      [ -x "$build/bench/download/download_driver" ] || { echo "links.sh: no download_driver in $build" >&2; exit 2; }
      make_confirm_files
      chmod -R a+rX "$work/www/confirm"
      start_nginx "$work/www"
      set_link 150 375000 2
      check_link "150 ms, 3 Mbit/s, 2 %" confirm/c0.bin
      for proto in ${LINKS_PROTOS:-http https}; do
        for wait in 2 0; do
          : >"$work/$wait.txt"
          : >"$work/preopen:$wait.txt"
          for _ in $(seq "$rounds"); do
            for variant in "$wait" "preopen:$wait"; do
              run_confirm "$proto://$server_ip" "$variant" >>"$work/$variant.txt"
            done
          done
          [ "$wait" = 2 ] && label=confirm || label=quick
          printf '%-9s %-6s %9s %9s\n' "${label}_1st" "$proto" "$(cut -d' ' -f1 <"$work/$wait.txt" | median %.3f)" \
            "$(cut -d' ' -f1 <"$work/preopen:$wait.txt" | median %.3f)"
          printf '%-9s %-6s %9s %9s\n' "$label" "$proto" "$(cut -d' ' -f2 <"$work/$wait.txt" | median %.3f)" \
            "$(cut -d' ' -f2 <"$work/preopen:$wait.txt" | median %.3f)"
        done
      done
      stop_nginx
      ;;
    warm)
      start_nginx "$work/www" loopback
      keep_cache=1
      for name in after before; do
        [ "$name" = before ] && [ -z "$before" ] && continue
        [ "$name" = before ] && folder=$before || folder=$build
        rm -rf "$work/cache"
        run_launcher "fill-$name.log" "$folder/apps/launcher/zorvik-launcher" "$work/www/sample-$name/builtin" \
          "http://127.0.0.1/sample-$name/server" "开始游戏！" "" --yes >/dev/null
        mv "$work/cache" "$work/cache-$name"
      done
      : >"$work/after.txt"
      : >"$work/before.txt"
      for _ in $(seq "$rounds"); do
        for name in after before; do
          [ "$name" = before ] && [ -z "$before" ] && continue
          [ "$name" = before ] && folder=$before || folder=$build
          rm -rf "$work/cache" && mv "$work/cache-$name" "$work/cache"
          run_launcher "warm-$name.log" "$folder/apps/launcher/zorvik-launcher" "$work/www/sample-$name/builtin" \
            "http://127.0.0.1/sample-$name/server" "开始游戏！" "" -v >>"$work/$name.txt"
          mv "$work/cache" "$work/cache-$name"
        done
      done
      printf '%-9s %-6s %9s %9s\n' warm http "$([ -n "$before" ] && median %.3f <"$work/before.txt" || echo -)" \
        "$(median %.3f <"$work/after.txt")"
      # Each state's median time, from the -v lines "State X took N ms, next Y".
      "$(dirname "$0")/state_times.py" "state" "$work/logs/warm-before.log" "$work/logs/warm-after.log"
      keep_cache=
      stop_nginx
      ;;
    *) echo "links.sh: no case $case" >&2; exit 2 ;;
  esac
done
