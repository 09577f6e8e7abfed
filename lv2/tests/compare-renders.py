#!/usr/bin/env python3
"""The LV2 bundle renders the same bits as the VST 3 module.

    compare-renders.py VST3HOST VST3_BUNDLE PRESET_DIR LV2_DIR FACTORY_PRESETS TABLE WORK_DIR

FACTORY_PRESETS is the build's reader of the presets' table (`SonavelFactoryPresets
TABLE list`: a preset a line, its name and ID=value fields, tab-separated).

For each case of the table, one input file (a 32-bit float stereo WAV written
here: a sine on each channel plus noise) goes through
  - the VST 3 module: `vst3host render --in` with --set, --preset or --bypass;
  - the LV2 bundle with lilv's lv2apply (-c SYMBOL VALUE, presets as their
    values) and with lv2file (-p SYMBOL:VALUE, presets by name with -P);
and the sample data of each LV2 render must equal the VST 3 render's, bit for
bit. A bypassed render must equal the input. Prints a line per case and the
number of differing samples.
"""

import os
import random
import math
import struct
import shutil
import subprocess
import sys

URI = "https://tovrinstudios.com/plugins/sonavel-studio-fx"

# name, sample rate, settings (ID -> value, as typed), preset name or None, bypass
CASES = [
    ("defaults 44.1 kHz", 44100, {}, None, False),
    ("defaults 48 kHz", 48000, {}, None, False),
    ("defaults 96 kHz", 96000, {}, None, False),
    ("defaults at the lowest rate, 2.04 kHz", 2040, {}, None, False),
    ("input -24 dB", 48000, {"input": "-24"}, None, False),
    ("input +24 dB (limited)", 48000, {"input": "24"}, None, False),
    ("input -3.7 dB", 44100, {"input": "-3.7"}, None, False),
    ("carrier 20 Hz", 48000, {"carrier": "20"}, None, False),
    ("carrier 1000 Hz", 48000, {"carrier": "1000"}, None, False),
    ("carrier 333.3 Hz", 96000, {"carrier": "333.3"}, None, False),
    ("carrier 220.06 Hz, between steps", 48000, {"carrier": "220.06"}, None, False),
    ("beat 0.5 Hz", 48000, {"beat": "0.5"}, None, False),
    ("beat 40 Hz", 48000, {"beat": "40"}, None, False),
    ("beat 13.7 Hz", 44100, {"beat": "13.7"}, None, False),
    ("beat 7.95 Hz, half a step", 48000, {"beat": "7.95"}, None, False),
    ("tone -60 dB", 48000, {"tone": "-60"}, None, False),
    ("tone 0 dB", 48000, {"tone": "0"}, None, False),
    ("tone -12.3 dB", 96000, {"tone": "-12.3"}, None, False),
    ("mix 0 %", 48000, {"mix": "0"}, None, False),
    ("mix 37.5 %", 48000, {"mix": "37.5"}, None, False),
    ("output -24 dB", 48000, {"output": "-24"}, None, False),
    ("output +12 dB (limited)", 48000, {"output": "12"}, None, False),
    ("every parameter at its minimum", 48000,
     {"input": "-24", "carrier": "20", "beat": "0.5", "tone": "-60", "mix": "0", "output": "-24"}, None, False),
    ("every parameter at its maximum", 44100,
     {"input": "24", "carrier": "1000", "beat": "40", "tone": "0", "mix": "100", "output": "12"}, None, False),
    ("a mix of settings", 96000,
     {"input": "-6.5", "carrier": "432.1", "beat": "4.4", "tone": "-18.2", "mix": "80.8", "output": "-1.1"}, None, False),
    ("bypass", 48000, {"carrier": "500"}, None, True),
]


def write_input(path, rate, frames):
    noise = random.Random(rate)
    samples = []
    for i in range(frames):
        samples.append(0.3 * math.sin(2 * math.pi * 440 * i / rate) + 0.05 * (noise.random() - 0.5))
        samples.append(0.25 * math.sin(2 * math.pi * 330 * i / rate) + 0.02 * (noise.random() - 0.5))
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_samples(path):
    """The format and the sample words (as integers, for a bitwise comparison)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = struct.unpack("<%dI" % (len(body) // 4), body[:len(body) // 4 * 4])
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[5] != 32:
        raise ValueError(f"{path}: not 32-bit float samples ({fmt})")
    return fmt[1:3], samples


def differing(reference, other):
    """The number of differing sample words, and a description of the first."""
    (ref_format, ref), (fmt, got) = reference, other
    if ref_format != fmt or len(ref) != len(got):
        return max(len(ref), len(got)), f"format {fmt}, {len(got)} samples, not {ref_format}, {len(ref)}"
    count, first = 0, ""
    for i, (a, b) in enumerate(zip(ref, got)):
        if a != b:
            if not count:
                value = lambda w: struct.unpack("<f", struct.pack("<I", w))[0]
                first = f"first at frame {i // 2} ({'left' if i % 2 == 0 else 'right'}): {value(b)!r}, not {value(a)!r}"
            count += 1
    return count, first


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exits with {result.returncode}:\n{result.stdout}{result.stderr}")


def main():
    missing = [tool for tool in ["lv2apply", "lv2file"] if shutil.which(tool) is None]
    if missing:
        print("skipped: " + ", ".join(missing) + " not installed (scripts/install-packages.sh installs them)")
        return 77
    vst3host, vst3_bundle, preset_dir, lv2_dir, factory_presets, table, work = sys.argv[1:8]
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, LV2_PATH=os.path.abspath(lv2_dir))

    listing = subprocess.run([factory_presets, table, "list"], capture_output=True, text=True, check=True).stdout
    presets = {}
    for line in listing.splitlines():
        name, *values = line.split("\t")
        presets[name] = dict(value.split("=", 1) for value in values)
    cases = list(CASES) + [(f"preset {name}", 48000, {}, name, False) for name in presets]

    failures = 0
    for index, (name, rate, settings, preset, bypass) in enumerate(cases):
        stem = os.path.join(work, f"{index:02d}")
        source = f"{stem}-in.wav"
        write_input(source, rate, rate)  # one second

        vst3 = [vst3host, "render", vst3_bundle, f"{stem}-vst3.wav", "--in", source, "--block", "512"]
        lv2apply = ["lv2apply", "-i", source, "-o", f"{stem}-lv2apply.wav"]
        lv2file = ["lv2file", "-i", source, "-o", f"{stem}-lv2file.wav", "-b", "1000", "--ignore-clipping"]
        if preset:
            vst3 += ["--preset", os.path.join(preset_dir, f"{preset}.vstpreset")]
            lv2file += ["-P", preset]
            for symbol, value in presets[preset].items():
                lv2apply += ["-c", symbol, value]
        for symbol, value in settings.items():
            vst3 += ["--set", f"{symbol}={value}"]
            lv2apply += ["-c", symbol, value]
            lv2file += ["-p", f"{symbol}:{value}"]
        if bypass:
            vst3 += ["--bypass"]
            lv2apply += ["-c", "enabled", "0"]
            lv2file += ["-p", "enabled:0"]

        try:
            run(vst3)
            run(lv2apply + [URI], env)
            run(lv2file + [URI], env)
            reference = read_samples(f"{stem}-vst3.wav")
            results = [("lv2apply", read_samples(f"{stem}-lv2apply.wav")),
                       ("lv2file", read_samples(f"{stem}-lv2file.wav"))]
            if bypass:
                results.append(("input (bypassed)", read_samples(source)))
        except (RuntimeError, ValueError) as error:
            print(f"FAIL {name}: {error}")
            failures += 1
            continue

        line = []
        for tool, result in results:
            count, first = differing(reference, result)
            line.append(f"{tool} {count} differing" + (f" ({first})" if count else ""))
            failures += count != 0
        print(f"{'ok  ' if all('0 differing' in p for p in line) else 'FAIL'} {name} @ {rate} Hz: "
              f"{len(reference[1])} samples; " + "; ".join(line))

    print(f"{len(cases)} cases, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
