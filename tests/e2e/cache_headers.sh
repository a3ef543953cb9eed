#!/usr/bin/env bash
# The cache rules of docs/publishing.md: a published build served by nginx with the documented block, then
# by zorvik-content serve, each answering with the same headers.
#   cache_headers.sh CONTENT_TOOL CONTENT_SOURCE
set -euo pipefail
tool=$1 source=$2
docs="$(dirname "$0")/../../docs"

source "$(dirname "$0")/common.sh"
serve_pid=""
e2e_on_exit() {
  if [ -n "$serve_pid" ]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
}

# The block the document shows is the file servers include.
diff <(sed -n '/^```nginx$/,/^```$/p' "$docs/publishing.md" | sed '1d;$d') "$docs/nginx/zorvik-content.conf" \
  || fail "docs/publishing.md does not show docs/nginx/zorvik-content.conf as it is"

"$tool" build "$source" "$work/out" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "content build"; }
"$tool" publish "$work/out" "$work/www" >"$work/publish.log" 2>&1 || { cat "$work/publish.log"; fail "publish"; }

channel=CDN/PC/DefaultPackage/Default
release=$channel/$(cat "$work/www/$channel/VERSION.txt")
bundle=$(cd "$work/www" && ls $release/*.bundle | head -1)
manifest=$(cd "$work/www" && ls $release/DefaultPackage_*.json | head -1)
size=$(stat -c %s "$work/www/$bundle")

# header URL NAME [CURL ARGS...]: the value of the answer's header NAME.
header() {
  local url=$1 name=$2; shift 2
  curl -s -o /dev/null -D - "$@" "$url" | tr -d '\r' | sed -n "s/^$name: //Ip" | head -1
}
status() { curl -s -o /dev/null -w '%{http_code}' "${@:2}" "$1"; }

check_server() {
  local base=$1 who=$2 file
  for file in $channel/VERSION.txt $channel/FORCE_UPDATE_VERSION.txt $release/DefaultPackage.version; do
    [ "$(header "$base/$file" Cache-Control)" = "no-cache" ] || fail "$who: $file is not no-cache"
  done
  for file in "$bundle" "$manifest" "${manifest%.json}.sha256"; do
    [ "$(header "$base/$file" Cache-Control)" = "public, max-age=31536000, immutable" ] \
      || fail "$who: $file is not immutable ($(header "$base/$file" Cache-Control))"
  done
  [ "$(status "$base/$bundle" -H 'Range: bytes=0-9')" = 206 ] || fail "$who: no range answer"
  [ "$(header "$base/$bundle" Content-Range -H 'Range: bytes=0-9')" = "bytes 0-9/$size" ] || fail "$who: range"
  [ "$(status "$base/$bundle" -H "Range: bytes=$size-")" = 416 ] || fail "$who: a range past the end is not 416"
  [ "$(header "$base/$bundle" Content-Range -H "Range: bytes=$size-")" = "bytes */$size" ] \
    || fail "$who: 416 without Content-Range: bytes */$size"
  [ "$(header "$base/$manifest" Content-Type)" = "application/json" ] || fail "$who: manifest type"
  [ "$(header "$base/$bundle" Content-Encoding -H 'Accept-Encoding: gzip')" = "" ] || fail "$who: a bundle compressed"
}

nginx_start "$work/www" "$work/nginx"
check_server "http://127.0.0.1:$nginx_port" nginx
[ "$(header "http://127.0.0.1:$nginx_port/$manifest" Content-Encoding -H 'Accept-Encoding: gzip')" = gzip ] \
  || fail "nginx: the manifest is not compressed"
nginx_stop

"$tool" serve "$work/www" --bind 127.0.0.1 --port 0 >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
for _ in $(seq 100); do grep -q "^serving " "$work/serve.out" && break; sleep 0.05; done
port=$(sed -n 's|^serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/serve.out")
[ -n "$port" ] || fail "serve printed no address: $(cat "$work/serve.out" "$work/serve.err")"
check_server "http://127.0.0.1:$port" serve
grep -q "\"GET /$bundle HTTP/1.1\" 416 " "$work/serve.err" || fail "serve logged no access line for the 416"
echo "both servers answer with the documented headers"
