#!/usr/bin/env python3
"""Writes Lumo's highlight sound, res/beep.wav: a short two-note chime.

16-bit PCM, mono, 44100 Hz, 0.15 s. Two soft bell tones a fifth apart (A5, then E6 a moment later), each with
a quick raised-cosine attack and an exponential decay, and the whole sound tapered to silence at its end, so
that it neither clicks when it starts nor when it stops. Only the Python 3 standard library is used.

Usage: make_sound.py [--out FILE]
"""

import argparse
import math
import os
import struct

RATE = 44100
DURATION = 0.15
PEAK = 0.45  # of full scale: noticeable without being harsh

# (start in seconds, frequency in Hz, loudness); each note carries a quiet octave for a rounder tone.
NOTES = ((0.0, 880.0, 0.8), (0.045, 1318.51, 1.0))
OCTAVE = 0.18
ATTACK = 0.004
DECAY = 0.045
TAPER = 0.04


def note_envelope(t):
    if t < 0:
        return 0.0
    rise = 0.5 - 0.5 * math.cos(math.pi * t / ATTACK) if t < ATTACK else 1.0
    return rise * math.exp(-max(t - ATTACK, 0.0) / DECAY)


def samples():
    count = round(RATE * DURATION)
    raw = []
    for i in range(count):
        t = i / RATE
        value = 0.0
        for start, freq, loud in NOTES:
            local = t - start
            env = note_envelope(local)
            if env:
                phase = 2 * math.pi * freq * local
                value += loud * env * (math.sin(phase) + OCTAVE * math.sin(2 * phase))
        # Fade the tail to exactly zero over the last few tens of milliseconds.
        left = (count - 1 - i) / RATE
        if left < TAPER:
            value *= 0.5 - 0.5 * math.cos(math.pi * left / TAPER)
        raw.append(value)
    scale = PEAK / max(abs(v) for v in raw)
    return [round(v * scale * 32767) for v in raw]


def wav_bytes(pcm):
    data = struct.pack("<%dh" % len(pcm), *pcm)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "res", "beep.wav")))
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        f.write(wav_bytes(samples()))


if __name__ == "__main__":
    main()
