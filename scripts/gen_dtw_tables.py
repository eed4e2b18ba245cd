#!/usr/bin/env python3
"""Weights of the DTW template network, and golden templates from a reference of the network.

  gen_dtw_tables.py tables     writes enroll/dtw_tables.cpp from the recorded seed
  gen_dtw_tables.py fixtures   writes tests/fixtures/dtw/*.json: MFCC frames and their templates
  gen_dtw_tables.py check      prints how the network treats speech-shaped features

The weights are drawn from the recorded seed, clipped to each table's range, and scaled so that
speech-shaped Q7 features give accumulators well inside int32 (no saturation) with about half of
them positive after the bias: frames are neither all zero nor saturated.

The reference is written from the network's description alone: saturating 32-bit fractional
products and sums as Python integers, and the normalisation in float32, every step rounded.
Python 3 standard library only.
"""
import json
import math
import os
import random
import struct
import sys

SEED = 20261227
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

MAX_32 = 2 ** 31 - 1
MIN_32 = -2 ** 31
BIAS_LIMIT = 1_100_000_000

# name, rows, row length, weight range, weight sigma, bias sigma
LAYERS = [
    ("LAYER2", 32, 200, (-14211, 19279), 1400.0, 1.0e8),
    ("LAYER3", 32, 64, (-14294, 14061), 1500.0, 5.0e7),
    ("LAYER4", 32, 64, (-10356, 16285), 1500.0, 5.0e7),
]
# dim, step, context, fractional bits of the accumulator
SHAPES = {"LAYER2": (40, 2, 5, 16), "LAYER3": (32, 1, 2, 21), "LAYER4": (32, 1, 2, 21)}

FEATURE_DIM = 40
CONTEXT_FRAMES = 9
OUT_DIM = 32


def draw_tables():
    rng = random.Random(SEED)
    tables = {}
    for name, rows, length, (low, high), sigma, bias_sigma in LAYERS:
        weights = [max(low, min(high, int(round(rng.gauss(0.0, sigma))))) for _ in range(rows * length)]
        biases = [max(-BIAS_LIMIT, min(BIAS_LIMIT, int(round(rng.gauss(0.0, bias_sigma))))) for _ in range(rows)]
        tables[name] = (weights, biases)
    return tables


# --- reference network -------------------------------------------------------------------------

def saturate32(value):
    return max(MIN_32, min(MAX_32, value))


def l_mult(a, b):
    return MAX_32 if a == -32768 and b == -32768 else 2 * a * b


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


FLOOR = f32(2.0 ** -66)


def affine(window, weights, biases):
    length = len(window)
    out = []
    for o, bias in enumerate(biases):
        acc = bias
        row = weights[o * length:(o + 1) * length]
        for x, w in zip(window, row):
            acc = saturate32(acc + l_mult(x, w))
        out.append(acc)
    return out


def normalise(accumulators, q):
    scale = f32(2.0 ** q)
    values = [f32(f32(float(max(a, 0))) / scale) for a in accumulators]
    total = f32(0.0)
    for y in values:
        total = f32(total + f32(y * y))
    mean = f32(total * f32(0.03125))
    if mean < 1.35525272e-20:
        mean = FLOOR
    gain = f32(mean ** -0.5)
    out = []
    for y in values:
        v = f32(f32(f32(gain * y) * f32(4096.0)) + f32(0.5))
        out.append(-32768 if v < -32768.0 else (32767 if v > 32767.0 else int(v)))
    return out


def layer(name, tables, frames, out_frames):
    weights, biases = tables[name]
    _, step, context, q = SHAPES[name]
    result = []
    for f in range(out_frames):
        window = [v for frame in frames[f * step:f * step + context] for v in frame]
        result.append(normalise(affine(window, weights, biases), q))
    return result


def embedding(tables, context):
    """The network on a 9-frame context, every frame computed afresh."""
    first = layer("LAYER2", tables, context, 3)
    second = layer("LAYER3", tables, first, 2)
    return layer("LAYER4", tables, second, 1)[0], (first, second)


def template(tables, features, hops):
    """The template of an utterance of hops 10 ms steps whose 20 ms features are given.

    Step i pushes feature i // 2 into the 9-frame context, so each feature fills two frames;
    from step 8 on the network runs, and the frame of every even index j = i - 8 is appended
    once index j + 1 is reached.
    """
    pushes = [features[i // 2] for i in range(hops)]
    frames = []
    for j in range(0, hops - 8, 2):
        if j + 1 <= hops - 9:
            frames.append(embedding(tables, pushes[j:j + CONTEXT_FRAMES])[0])
    return frames


# --- features shaped like speech ---------------------------------------------------------------

def speech_features(count, seed):
    """Q7 cepstra drifting like those of speech: c0 near 12000, the others within about 5000."""
    rng = random.Random(seed)
    level = [12000.0] + [rng.gauss(0.0, 2500.0) for _ in range(FEATURE_DIM - 1)]
    frames = []
    for _ in range(count):
        level = [0.85 * v + 0.15 * (12000.0 if i == 0 else 0.0) + rng.gauss(0.0, 1500.0 if i else 800.0)
                 for i, v in enumerate(level)]
        frames.append([max(-32768, min(32767, int(round(v)))) for v in level])
    return frames


# --- output ------------------------------------------------------------------------------------

def c_rows(values, per_line=16):
    return "\n".join("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def write_tables(tables):
    lines = ["// Generated by scripts/gen_dtw_tables.py from seed %d; do not edit." % SEED,
             '#include "enroll/dtw_computer.h"', ""]
    for name, rows, length, _, _, _ in LAYERS:
        weights, biases = tables[name]
        lines += ["const int16_t %s_WEIGHT[%d] = {" % (name, rows * length), c_rows(weights), "};", "",
                  "const int32_t %s_BIAS[%d] = {" % (name, rows), c_rows(biases, 8), "};", ""]
    path = os.path.join(ROOT, "enroll", "dtw_tables.cpp")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines))


FIXTURES = [
    # name, 10 ms steps, seed of the features
    ("utterance_1200ms", 120, 1),
    ("utterance_900ms", 90, 2),
    ("shortest", 10, 3),
]


def write_fixtures(tables):
    directory = os.path.join(ROOT, "tests", "fixtures", "dtw")
    os.makedirs(directory, exist_ok=True)
    for name, hops, seed in FIXTURES:
        features = speech_features((hops + 1) // 2, seed)
        frames = template(tables, features, hops)
        record = {"hops": hops, "features": features, "template": [v for frame in frames for v in frame]}
        with open(os.path.join(directory, name + ".json"), "w", encoding="utf-8") as handle:
            json.dump(record, handle, separators=(",", ":"))
            handle.write("\n")


def check(tables):
    features = speech_features(200, 99)
    positive = saturated = total = zero_frames = frames = 0
    for start in range(0, len(features) - 5, 3):
        pushes = [features[start + k // 2] for k in range(CONTEXT_FRAMES)]
        _, (first, second) = embedding(tables, pushes)
        window = [v for frame in pushes[:5] for v in frame]
        for name, source in (("LAYER2", window), ("LAYER3", [v for f in first[:2] for v in f]),
                             ("LAYER4", [v for f in second for v in f])):
            acc = affine(source, *tables[name])
            positive += sum(1 for a in acc if a > 0)
            saturated += sum(1 for a in acc if a in (MAX_32, MIN_32))
            total += len(acc)
        for frame in first + second:
            frames += 1
            zero_frames += all(v == 0 for v in frame)
    print("accumulators positive %.2f, saturated %d of %d; all-zero frames %d of %d"
          % (positive / total, saturated, total, zero_frames, frames))


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    tables = draw_tables()
    if command == "tables":
        write_tables(tables)
    elif command == "fixtures":
        write_fixtures(tables)
    elif command == "check":
        check(tables)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
