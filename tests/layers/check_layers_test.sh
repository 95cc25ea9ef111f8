#!/usr/bin/env bash
# The layer check on small trees of its own: a tree whose includes all go the
# right way passes, and each deliberately wrong include is caught, named by
# file and line.
#
#   tests/layers/check_layers_test.sh CHECKER
set -euo pipefail

checker="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of includes that all go the right way.
write_good_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"/{platform,state,packed,screen,player/replay,demo/scenes,host,tools/lab}
  cd "$work/tree"
  printf '#include "platform/cpu.h"\n' >platform/pc.h
  printf '#pragma once\n' >state/show_state.h
  printf '#include "packed_stream.h"\n#include "state/show_state.h"\n#include "platform/pc.h"\n' \
    >packed/packed_file.cpp
  printf '#include "packed/packed_file.h"\n#include "state/show_state.h"\n' >screen/pcx.cpp
  printf '#include "player/song.h"\n#include "platform/pc.h"\n' >player/replay/rows.cpp
  printf '#include "screen/pcx.h"\n#include "player/replay/queries.h"\n' >demo/scenes/a.cpp
  printf '// #include "platform/machine.h" is for the host\n#include <vector>\n' >>demo/scenes/a.cpp
  printf '#include "demo/timeline.h"\n#include "demo/scenes/a.h"\n' >host/show_report.cpp
  printf '#include "platform/machine.h"\n#include "demo/main_sequence.h"\n' >host/main.cpp
  printf '#include "player/replay/queries.h"\n' >>host/main.cpp
  printf '#include "demo/scenes/a.h"\n#include "host/wav.h"\n#include "platform/machine.h"\n' \
    >tools/lab/main.cpp
  cd - >/dev/null
}

expect_pass() {
  write_good_tree
  if ! out="$(bash "$checker" "$work/tree" 2>&1)"; then
    echo "FAIL: the right-way tree was refused: $out"
    failures=$((failures + 1))
  fi
}

# expect_caught FILE INCLUDE WHAT: FILE gains a second line including INCLUDE,
# which the check must name as FILE:2.
expect_caught() {
  local file="$1" include="$2" what="$3"
  write_good_tree
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '#pragma once\n#include "%s"\n' "$include" >"$work/tree/$file"
  set +e
  out="$(bash "$checker" "$work/tree" 2>&1)"
  code=$?
  set -e
  if [ "$code" -ne 1 ] || ! grep -q "^$file:2: includes \"$include\"" <<<"$out"; then
    echo "FAIL: $what ($file including $include): exit $code, said: $out"
    failures=$((failures + 1))
  fi
}

expect_pass
expect_caught platform/clock.cpp player/song.h "the platform reaches up into the show"
expect_caught platform/vga.cpp host/window.h "the platform reaches up into the host"
expect_caught demo/scenes/b.cpp platform/machine.h "a scene reaches past the PC face"
expect_caught player/card.cpp platform/pc_binding.h "the player binds a machine"
expect_caught demo/timeline.cpp platform/pc_clock.h "the show asks the machine's time"
expect_caught host/live_run.cpp demo/timeline.h "the host reaches into the sequence"
expect_caught host/show_report.cpp demo/scene_helpers.h "the report reaches past the seams"
expect_caught packed/packed_file.cpp screen/primitives.h "packed reaches back into screen"
expect_caught screen/pcx.cpp demo/timeline.h "screen reaches up into the sequence"
expect_caught player/song.cpp state/show_state.h "the player reaches into the show's state"
expect_caught state/show_state.h platform/pc.h "the show's state includes a layer"
expect_caught demo/music_start.cpp host/run_options.h "the show reaches up into the host"
expect_caught host/live_run.cpp player/replay/replay_state.h "the host reaches into the replay"
expect_caught tools/lab/lab.cpp tests/demo/fixture.h "a tool includes a test"
expect_caught packed/packed_stream.cpp packed/../screen/pcx.h "an allowed folder climbed out of"

# Two components of one folder that include each other, header or source
# either way, are named once as a pair; a file pair including its own header
# is no circle.
expect_circle() {
  local first="$1" second="$2" named="$3"
  write_good_tree
  printf '#include "%s"\n' "$second" >"$work/tree/${first%.*}.cpp"
  printf '#pragma once\n#include "%s"\n' "$first" >"$work/tree/${second%.*}.h"
  set +e
  out="$(bash "$checker" "$work/tree" 2>&1)"
  code=$?
  set -e
  if [ "$code" -ne 1 ] || [ "$(grep -c "include each other" <<<"$out")" -ne 1 ] ||
    ! grep -q "^$named include each other" <<<"$out"; then
    echo "FAIL: a circle of $first and $second: exit $code, said: $out"
    failures=$((failures + 1))
  fi
}
expect_circle player/s3m_loader.h player/sample_upload.h \
  "player/s3m_loader and player/sample_upload"
expect_circle platform/machine.h platform/bios.h "platform/bios and platform/machine"

write_good_tree
printf '#include "packed/packed_file.h"\n' >"$work/tree/packed/packed_file.cpp"
printf '#pragma once\n#include "packed/packed_stream.h"\n' >"$work/tree/packed/packed_file.h"
if ! out="$(bash "$checker" "$work/tree" 2>&1)"; then
  echo "FAIL: a file pair including its own header or a lower one was refused: $out"
  failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "check_layers_test: $failures cases failed"
  exit 1
fi
echo "check_layers_test: every case as expected"
