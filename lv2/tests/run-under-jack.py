#!/usr/bin/env python3
"""The LV2 bundle in a real host: jalv under a JACK server of our own.

    run-under-jack.py LV2_DIR WORK_DIR

Starts `jackd` with the dummy driver (48 kHz, 256-frame periods) under a server
name of its own, then for each case runs `jalv` (console) with the plug-in and
the case's controls, records its two outputs for two seconds with `jack_rec`
(the inputs are left unconnected: JACK gives them silence, so the outputs carry
the tones alone), stops jalv with SIGINT and checks that it exits with status
0. Each recorded channel's frequency is measured here from its rising zero
crossings, and its peak from the samples; both must be the tones' (carrier
-/+ beat/2, at the tone level).
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import time

URI = "https://tovrinstudios.com/plugins/sonavel-studio-fx"
RATE = 48000

# name, controls, left Hz, right Hz, tone level in dB
CASES = [
    ("defaults", {}, 216.0, 224.0, -24.0),
    ("defaults, set explicitly", {"input": "0", "carrier": "220", "beat": "8", "tone": "-24", "mix": "100", "output": "0"},
     216.0, 224.0, -24.0),
    ("carrier 400 Hz, beat 40 Hz, tone -12 dB", {"carrier": "400", "beat": "40", "tone": "-12"}, 380.0, 420.0, -12.0),
]

# Waits for things a slow machine takes long to do: generous, as they only
# bound a hang, never the test's result.
PATIENCE = 120.0


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    code, channels, rate, _, _, bits = fmt
    if code == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(body) // 4), body)
    elif code == 1 and bits in (16, 32):
        letter, scale = ("h", 32768.0) if bits == 16 else ("i", 2147483648.0)
        values = [v / scale for v in struct.unpack("<%d%s" % (len(body) // (bits // 8), letter), body)]
    else:
        raise ValueError(f"{path}: unexpected format {fmt}")
    return rate, [values[c::channels] for c in range(channels)]


def frequency(samples, rate):
    """The median of the periods between rising zero crossings, each crossing
    placed between its two samples by linear interpolation. The median, not the
    mean: on a busy machine jack_rec may miss a buffer, which shortens a few
    periods and leaves the others alone."""
    crossings = [i + (-a) / (b - a) for i, (a, b) in enumerate(zip(samples, samples[1:])) if a < 0.0 <= b]
    periods = sorted(b - a for a, b in zip(crossings, crossings[1:]))
    if len(periods) < 3:
        return 0.0
    return rate / periods[len(periods) // 2]


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"gave up waiting for {what}")
        time.sleep(0.1)


def main():
    missing = [tool for tool in ("jackd", "jalv", "jack_rec", "jack_lsp", "jack_wait") if shutil.which(tool) is None]
    if missing:
        print("skipped: " + ", ".join(missing) + " not installed (scripts/install-packages.sh installs them)")
        return 77

    lv2_dir, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(work, exist_ok=True)
    server = f"sonavel-lv2-test-{os.getpid()}"
    env = dict(os.environ, LV2_PATH=lv2_dir, JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1",
               JACK_NO_START_SERVER="1")
    failures = []

    jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(RATE), "-p", "256"],
                             env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "jackd.log"), "w"))
    try:
        if subprocess.run(["jack_wait", "-w", "-t", str(int(PATIENCE))], env=env, capture_output=True).returncode != 0:
            raise RuntimeError("the JACK server did not start (see jackd.log)")

        for index, (name, controls, left_hz, right_hz, level_db) in enumerate(CASES):
            client = f"sonavel{index}"
            log = os.path.join(work, f"jalv-{index}.log")
            command = ["jalv", "-n", client, "-x"]
            for symbol, value in controls.items():
                command += ["-c", f"{symbol}={value}"]
            # jalv reads commands from its standard input: a pipe kept open.
            jalv = subprocess.Popen(command + [URI], env=env, stdin=subprocess.PIPE,
                                    stdout=open(log, "w"), stderr=subprocess.STDOUT)
            try:
                ports = [f"{client}:out_left", f"{client}:out_right"]

                def listed():
                    out = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout.split()
                    return all(p in out for p in ports) or jalv.poll() is not None

                wait_for(listed, f"jalv's ports {ports}")
                if jalv.poll() is not None:
                    raise RuntimeError(f"jalv exited with {jalv.returncode} before its ports appeared:\n"
                                       + open(log).read())
                recording = os.path.join(work, f"jalv-{index}.wav")
                rec = subprocess.run(["jack_rec", "-f", recording, "-d", "2", "-b", "32"] + ports,
                                     env=env, capture_output=True, text=True, timeout=PATIENCE)
                if rec.returncode != 0:
                    raise RuntimeError(f"jack_rec exits with {rec.returncode}: {rec.stderr}")
            finally:
                if jalv.poll() is None:
                    jalv.send_signal(signal.SIGINT)
                try:
                    status = jalv.wait(timeout=PATIENCE)
                except subprocess.TimeoutExpired:
                    jalv.kill()
                    status = "killed: it did not stop on SIGINT"
                jalv.stdin.close()

            if status != 0:
                failures.append(f"{name}: jalv exits with {status}:\n" + open(log).read())

            rate, (left, right) = read_wav(recording)
            level = 10.0 ** (level_db / 20.0)
            report = []
            for channel, samples, wanted in (("left", left, left_hz), ("right", right, right_hz)):
                steady = samples[rate // 10:]  # past the first blocks
                measured = frequency(steady, rate)
                peak = max(abs(s) for s in steady) if steady else 0.0
                report.append(f"{channel} {measured:.3f} Hz peak {peak:.5f}")
                if rate != RATE or len(steady) < rate:
                    failures.append(f"{name}: {channel}: {len(samples)} samples at {rate} Hz recorded, not 2 s at {RATE} Hz")
                if abs(measured - wanted) > 0.1:
                    failures.append(f"{name}: {channel} tone at {measured:.3f} Hz, not {wanted} Hz")
                if abs(peak - level) > 0.001 * level + 1e-6:
                    failures.append(f"{name}: {channel} peak {peak:.6f}, not {level:.6f} ({level_db} dB)")
            print(f"{name}: jalv exit {status}; " + "; ".join(report))
    except (RuntimeError, subprocess.TimeoutExpired, OSError, ValueError) as error:
        failures.append(str(error))
    finally:
        jackd.send_signal(signal.SIGTERM)
        try:
            jackd.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            jackd.kill()

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
