#!/usr/bin/env bash
# A whole install of the demo SETUP.EXE through the runner, slowed down so
# that the tune plays while it unpacks, saved with --dro: Debian's adplay
# must render the capture, and the sound must be there, not silence, for
# about as long as the run took.
#   test_dro_capture.sh RUNNER
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Enter\n' >"$work/keys"
mkdir "$work/c"

start=$(date +%s%N)
"$runner" --keys "$work/keys" --drive "C=$work/c" --slow 20 --dro "$work/run.dro" >"$work/log" 2>&1 ||
    { echo "runner failed:"; cat "$work/log"; exit 1; }
run_ms=$((($(date +%s%N) - start) / 1000000))

adplay -q -O disk -d "$work/run.wav" -o "$work/run.dro" >/dev/null 2>&1
sox "$work/run.wav" -n stat 2>"$work/stat"
length_ms=$(awk '/^Length/ {printf "%d", $3 * 1000}' "$work/stat")
echo "run ${run_ms} ms, capture ${length_ms} ms"
# The capture spans the unpacking: all of the run but its start and end.
if ((length_ms < run_ms * 6 / 10 || length_ms > run_ms + 500)); then
    echo "capture length ${length_ms} ms does not match the run's ${run_ms} ms"
    exit 1
fi
# Every whole second after the first row's notes holds sound.
for ((second = 0; (second + 1) * 1000 <= length_ms; second++)); do
    rms=$(sox "$work/run.wav" -n trim "$second.3" 0.7 stat 2>&1 | awk '/^RMS +amplitude/ {print $3}')
    if ! awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }'; then
        echo "second $second is silent (RMS $rms)"
        exit 1
    fi
done
echo "sound throughout"
