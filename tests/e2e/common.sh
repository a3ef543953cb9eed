# What every end-to-end script starts with; source it after reading the script's arguments ($tool is the
# content tool). It skips (77) without nginx or without the build's development root, sources the nginx
# helper, makes the work folder $work, and on exit runs the script's own e2e_on_exit, stops nginx and
# removes $work (the launchers' state folder, $XDG_STATE_HOME, too). fail prints its message and the files $work holds that match
# the patterns in $e2e_logs (each through $e2e_show, default cat), then exits 1.
command -v nginx >/dev/null || { echo "nginx is not installed (scripts/setup installs it)"; exit 77; }
# The content these scripts build must be signed under the root the launcher trusts: only a development
# build holds its secret half (tests/package/studio.sh brings a studio's own root instead).
grep -q 'development root' <<<"$("$tool" --version)" ||
  { echo "needs the build's development root to sign releases (ZORVIK_DEVELOPMENT_KEYS=ON)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/nginx.sh"
work=$(mktemp -d)
# Each run's floor of accepted releases stays in its own work folder, as its cache does.
export XDG_STATE_HOME="$work/state"
e2e_logs=""
e2e_show="cat"
e2e_on_exit() { :; }
e2e_cleanup() {
  e2e_on_exit
  nginx_stop
  rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*"
  local pattern f
  for pattern in $e2e_logs; do
    for f in "$work"/$pattern; do [ -f "$f" ] && { echo "--- $f"; $e2e_show "$f"; }; done
  done
  exit 1
}
