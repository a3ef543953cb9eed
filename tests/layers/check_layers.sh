#!/usr/bin/env bash
# The layer check passes on the sources as they are and fails on an upward include and on a cycle, each
# injected into a copy of the sources.
set -euo pipefail
check=$1
sources=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$check" "$sources"

expect_refused() {
  local what=$1 pattern=$2
  if "$check" "$scratch/src" 2>"$scratch/err"; then
    echo "the layer check took $what" >&2
    exit 1
  fi
  grep -q -- "$pattern" "$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
}

cp -r "$sources" "$scratch/src"
echo '#include "boot/PatchManager.h"' >>"$scratch/src/patch/states/FsmDownloadOver.cpp"
expect_refused "an upward include" "patch/states may not depend on boot"

rm -rf "$scratch/src" && cp -r "$sources" "$scratch/src"
echo '#include "runtime/kit/EventBus.h"' >>"$scratch/src/runtime/kit/StateMachine.h"
echo '#include "runtime/kit/StateMachine.h"' >>"$scratch/src/runtime/kit/EventBus.h"
expect_refused "an include cycle" "include cycle: "
echo "the layer check passes the sources and refuses both injected faults"
