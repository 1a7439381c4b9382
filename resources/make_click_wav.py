#!/usr/bin/env python3
"""Writes the export's confirmation sound: a short, soft click.

Two decaying partials (a bright tick over a rounder body) with a 1 ms
attack, so it neither pops nor rings; 16-bit mono PCM, 22050 Hz, 80 ms.
Usage: make_click_wav.py OUTPUT.wav
"""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.080
ATTACK = 0.001


def sample(t):
    envelope = min(1.0, t / ATTACK)
    tick = 0.55 * math.exp(-t / 0.006) * math.sin(2 * math.pi * 2200 * t)
    body = 0.35 * math.exp(-t / 0.018) * math.sin(2 * math.pi * 880 * t)
    # The last 10 ms fade to silence so the sound ends without a step.
    fade = min(1.0, (LENGTH - t) / 0.010)
    return envelope * fade * (tick + body)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_click_wav.py OUTPUT.wav")
    frames = int(RATE * LENGTH)
    data = b"".join(struct.pack("<h", int(round(32767 * 0.8 * sample(i / RATE)))) for i in range(frames))
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


if __name__ == "__main__":
    main()
