#!/usr/bin/env python3
"""Writes the tutorial's completion chime (resources/sounds/Step.wav): two soft bell notes a fifth
apart, each a sine with a quieter octave partial under a quick attack and an exponential decay,
16-bit mono at 44.1 kHz, the same bytes on every run."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
SECONDS = 0.42
# (start in seconds, frequency in Hz, level)
NOTES = [(0.0, 880.0, 0.32), (0.09, 1318.5, 0.28)]


def bell(t, frequency):
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)
    decay = math.exp(-t * 11)
    tone = math.sin(2 * math.pi * frequency * t) + 0.25 * math.sin(4 * math.pi * frequency * t) * math.exp(-t * 20)
    return attack * decay * tone


def chime():
    frames = []
    count = int(RATE * SECONDS)
    for index in range(count):
        t = index / RATE
        sample = sum(level * bell(t - start, frequency) for start, frequency, level in NOTES)
        # A short fade at the end so the file stops without a click.
        tail = min(1.0, (count - index) / (RATE * 0.02))
        frames.append(struct.pack('<h', int(max(-1, min(1, sample * tail)) * 32767)))
    return b''.join(frames)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else 'resources/sounds')
    folder.mkdir(parents=True, exist_ok=True)
    with wave.open(str(folder / 'Step.wav'), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(chime())


if __name__ == '__main__':
    main()
