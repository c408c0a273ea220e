#!/usr/bin/env python3
"""Synthesises the online chime, resources/online.wav: two soft bell tones, the second a fourth
above the first, each a few sine partials with a short attack and an exponential decay.

Nothing is sampled: every value comes from the formulas below, so the file is the same on every
run. 16-bit mono PCM at 22050 Hz, about 0.8 s, peaking at -3 dBFS. Run from anywhere.
"""
import math
import os
import struct
import wave

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "online.wav")
RATE = 22050
LENGTH = 0.8  # seconds
PEAK = 10 ** (-3 / 20)  # -3 dBFS

# (start in s, fundamental in Hz, loudness)
NOTES = [(0.0, 659.26, 1.0), (0.16, 880.0, 0.85)]  # E5, then A5
# (frequency ratio, relative amplitude, decay time constant in s): a bell's partials fade
# faster the higher they are.
PARTIALS = [(1.0, 1.0, 0.28), (2.0, 0.35, 0.16), (3.01, 0.12, 0.09), (4.2, 0.05, 0.05)]
ATTACK = 0.004  # seconds


def sample(t):
    value = 0.0
    for start, freq, loud in NOTES:
        u = t - start
        if u < 0:
            continue
        rise = min(1.0, u / ATTACK)
        for ratio, amp, tau in PARTIALS:
            value += loud * amp * rise * math.exp(-u / tau) * math.sin(2 * math.pi * freq * ratio * u)
    # The last 50 ms fade to silence, so the file ends without a click.
    tail = LENGTH - t
    if tail < 0.05:
        value *= max(0.0, tail / 0.05)
    return value


def main():
    raw = [sample(i / RATE) for i in range(int(LENGTH * RATE))]
    scale = PEAK * 32767 / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", round(v * scale)) for v in raw)
    with wave.open(OUT, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
