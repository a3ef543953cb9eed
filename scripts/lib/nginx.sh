# Static serving over nginx on loopback, for the demo and the end-to-end tests, with the headers of
# docs/nginx/zorvik-content.conf. Source it, then:
#   nginx_start ROOT WORKDIR [RATE] [WORKERS]
#                                     serves ROOT on a free 127.0.0.1 port (in $nginx_port), each connection
#                                     limited to RATE (nginx's limit_rate, e.g. 256k; 0 for none) when given;
#                                     WORKERS worker processes under a master (for benchmarks) instead of one
#                                     process
#   nginx_stop
# With nginx_access_log set to a file before nginx_start, every request is logged there.
nginx_pid=""
nginx_port=""
# The cache rules and compression of docs/publishing.md, the same file a production server includes.
nginx_content_conf="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../docs/nginx" && pwd)/zorvik-content.conf"

nginx_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

nginx_start() {
  local root=$1 work=$2 rate=${3:-0} workers=${4:-0}
  local processes="master_process off;"
  if [ "$workers" -gt 0 ]; then processes="worker_processes $workers;"; fi
  nginx_port=$(nginx_free_port)
  mkdir -p "$work/logs"
  cat >"$work/nginx.conf" <<CONF
daemon off;
$processes
error_log $work/logs/error.log;
pid $work/nginx.pid;
events { worker_connections 256; }
http {
  access_log ${nginx_access_log:-off};
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $root;
    limit_rate $rate;
    include $nginx_content_conf;
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" &
  nginx_pid=$!
  local _
  # Bash's own connect, not a program started per try: nginx is usually up within a few milliseconds.
  for _ in $(seq 500); do
    (: <"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && return 0
    sleep 0.01
  done
  echo "nginx did not start; see $work/logs/error.log" >&2
  return 1
}

nginx_stop() {
  [ -n "$nginx_pid" ] || return 0
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}
