#!/usr/bin/env bash
# Renders the demo's keyword references and samples with a speech synthesiser, as 16 kHz
# mono: three references of the default wake-up word (raw 16-bit, resources/kws_reference/),
# a fourth rendering of the word and a phrase that is not the word (WAV, resources/samples/),
# and the distance threshold of the references. It also renders an enrolment set of a second
# word (WAV, resources/samples/enroll/): three renderings to enrol, a fourth to wake on, and the
# word in a clearly different synthetic voice.
# Each gets 0.2 s of faint noise on both sides, so that a detector finds one segment in it; an
# enrolment recording gets 0.6 s after the word, since the enrolment's noise check measures the
# quiet after the word and would read the end of the word in a shorter tail as noise.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)

# shellcheck source=lib/packages.sh
source "$root_dir/scripts/lib/packages.sh"
ensure_packages scripts/make_samples.sh espeak-ng sox

word=$'\xe9\x9d\x92\xe7\xa9\x97\xe9\x9d\x92\xe7\xa9\x97'    # the default wake-up word
other=$'\xe6\x89\x93\xe5\xbc\x80\xe7\xa9\xba\xe8\xb0\x83'   # "turn on the air conditioning"
second=$'\xe5\xb0\x8f\xe8\x93\x9d\xe5\xb0\x8f\xe8\x93\x9d'  # the word enrolled by the demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render TEXT SPEED PITCH OUTPUT [VOICE] [TAIL]: speech with silence cut and noise padding
# (0.2 s before, TAIL seconds after)
render() {
  local text=$1 speed=$2 pitch=$3 output=$4 voice=${5:-cmn} tail=${6:-0.2}
  espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$work/voice.wav" "$text"
  sox -R "$work/voice.wav" -r 16000 -c 1 -b 16 "$work/trimmed.wav" \
    silence 1 0.01 1% reverse silence 1 0.01 1% reverse pad 0.2 "$tail"
  local seconds
  seconds=$(soxi -D "$work/trimmed.wav")
  sox -R -n -r 16000 -c 1 -b 16 "$work/noise.wav" synth "$seconds" whitenoise vol 0.002
  sox -R -m "$work/trimmed.wav" "$work/noise.wav" -b 16 -e signed-integer "$output"
}

enroll_dir=$root_dir/resources/samples/enroll
mkdir -p "$root_dir/resources/kws_reference" "$root_dir/resources/samples" "$enroll_dir"
render "$word" 230 50 "$root_dir/resources/kws_reference/reference_1.raw"
render "$word" 205 40 "$root_dir/resources/kws_reference/reference_2.raw"
render "$word" 260 62 "$root_dir/resources/kws_reference/reference_3.raw"
render "$word" 240 45 "$root_dir/resources/samples/wakeup_word.wav"
render "$other" 230 50 "$root_dir/resources/samples/other_phrase.wav"
render "$second" 230 50 "$enroll_dir/enroll_1.wav" cmn 0.6
render "$second" 210 42 "$enroll_dir/enroll_2.wav" cmn 0.6
render "$second" 250 58 "$enroll_dir/enroll_3.wav" cmn 0.6
render "$second" 240 46 "$enroll_dir/enrolled_word.wav" cmn 0.6
render "$second" 240 46 "$enroll_dir/other_voice.wav" cmn+m7 0.6
# The keyword stand-in's reference mode wakes below this distance: the word's renderings lie
# near 0.7 to 0.85 from the references, other phrases from 2.3 on.
echo 1.5 > "$root_dir/resources/kws_reference/threshold.txt"
echo "samples written to resources/kws_reference, resources/samples and resources/samples/enroll"
