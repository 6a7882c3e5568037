#!/bin/bash
# Writes the seeds of relay_frames_fuzz into fuzz/corpus/relay_frames_fuzz/. Each seed is one byte
# whose low four bits count the chunk sizes that follow (each byte a size of its value + 1), then
# the stream of frames. The messages are those of the relay_event_fuzz seeds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
events=$here/corpus/relay_event_fuzz
out=$here/corpus/relay_frames_fuzz
mkdir -p "$out"

hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# A frame: the message's length as four big-endian bytes, then the message.
frame() { printf '%08x%s' $((${#1} / 2)) "$1"; }
event() { frame "$(hex_of "$events/$1")"; }
seed() {  # name, hex
  local hex=$2 bytes=
  while [ -n "$hex" ]; do bytes+="\\x${hex:0:2}"; hex=${hex:2}; done
  printf "$bytes" >"$out/$1"
}

ping7=$(frame 0000000703)
ping8=$(frame 0000000803)
ping9=$(frame 0000000903)
line=$(event buffer-line)

# Three pings, answered with and without callbacks; then the answer to command 2 and an error for
# command 5, above every number waiting, which also completes the command a callback sends
# meanwhile. Fed whole, then a byte at a time.
seed pings-and-answers "00${ping7}${ping8}${ping9}$(frame 00000021020000000206)$(event error)"
# Every kind of event, read in chunks of 2, 6 and 10 bytes.
all=
for f in "$events"/*; do all+=$(event "$(basename "$f")"); done
seed every-event "03010509${all}"
# Two frames and the first two bytes of a third, read three bytes at a time.
seed trailing-partial "0102${line}${ping8}${ping9:0:4}"
# A frame of length 0 after a good one.
seed empty-frame "00${line}00000000${ping8}"
# A ping whose frame holds one byte more than the message, read 4 bytes then 1 at a time.
seed frame-leaves-bytes "020300000000060000000703ff${ping8}"
# A line whose frame is shorter than its message; the next frame's bytes must not be used.
seed frame-too-short "00$(printf '%08x' 20)${line:8:40}${ping8}${ping9}"
# A length no read will ever complete, after a good frame.
seed huge-length "0110${ping7}ffffffff00000007030000000703"
# Fewer bytes than a length prefix.
seed three-bytes "00000000"
