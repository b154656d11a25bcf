#!/usr/bin/env bash
# A whole install of the demo SETUP.EXE through the runner, slowed down so
# that the tune plays while it unpacks, heard three ways: rendered by the
# runner itself (--wav), played on the audio device as it ran (SDL's disk
# driver stands in for a sound card, taking the samples at the device's pace),
# and as a capture (--dro) that Debian's adplay must render. In each the
# sound must be there, not silence, for about as long as the run took.
#   test_sound_capture.sh RUNNER
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Enter\n' >"$work/keys"
mkdir "$work/c"

start=$(date +%s%N)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" "$runner" --keys "$work/keys" --drive "C=$work/c" --slow 20 --dro "$work/run.dro" \
    --wav "$work/runner.wav" >"$work/log" 2>&1 ||
    { echo "runner failed:"; cat "$work/log"; exit 1; }
run_ms=$((($(date +%s%N) - start) / 1000000))
if [ -s "$work/log" ]; then
    echo "the runner printed:"; cat "$work/log"; exit 1
fi

adplay -q -O disk -d "$work/adplay.wav" -o "$work/run.dro" >/dev/null 2>&1

# The music starts when the path is accepted: the runner's file and the
# device's stream, which start at power-on, are measured from their first
# sound.
sox "$work/runner.wav" "$work/runner-music.wav" silence 1 0.01 0.5%
sox -t raw -r 49716 -e signed -b 16 -c 1 "$work/device.raw" "$work/device-music.wav" \
    silence 1 0.01 0.5%

for wav in adplay runner-music device-music; do
    sox "$work/$wav.wav" -n stat 2>"$work/stat"
    length_ms=$(awk '/^Length/ {printf "%d", $3 * 1000}' "$work/stat")
    echo "$wav: run ${run_ms} ms, sound ${length_ms} ms"
    # The sound spans the unpacking: all of the run but its start and end.
    if ((length_ms < run_ms / 2 || length_ms > run_ms + 500)); then
        echo "$wav: length ${length_ms} ms does not match the run's ${run_ms} ms"
        exit 1
    fi
    # Every whole second after the first row's notes holds sound.
    for ((second = 0; (second + 1) * 1000 <= length_ms; second++)); do
        rms=$(sox "$work/$wav.wav" -n trim "$second.3" 0.7 stat 2>&1 |
            awk '/^RMS +amplitude/ {print $3}')
        if ! awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }'; then
            echo "$wav: second $second is silent (RMS $rms)"
            exit 1
        fi
    done
done
echo "sound throughout"
