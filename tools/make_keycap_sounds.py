#!/usr/bin/env python3
"""Writes the About icon's key clicks (resources/sounds/KeyDown.wav, KeyUp.wav): a short damped
noise burst over a low thump, 16-bit mono at 44.1 kHz, the same bytes on every run."""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100


def click(seconds, thump_hz, brightness, level, seed):
    rng = random.Random(seed)
    frames = []
    count = int(RATE * seconds)
    smoothed = 0.0
    for index in range(count):
        t = index / RATE
        envelope = math.exp(-t * 90)
        smoothed += brightness * (rng.uniform(-1, 1) - smoothed)
        thump = math.sin(2 * math.pi * thump_hz * t) * math.exp(-t * 60)
        sample = level * envelope * (0.6 * smoothed + 0.4 * thump)
        frames.append(struct.pack('<h', int(max(-1, min(1, sample)) * 32767)))
    return b''.join(frames)


def write(path, data):
    with wave.open(str(path), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else 'resources/sounds')
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / 'KeyDown.wav', click(0.06, 180, 0.55, 0.55, 1))
    write(folder / 'KeyUp.wav', click(0.045, 240, 0.7, 0.4, 2))


if __name__ == '__main__':
    main()
