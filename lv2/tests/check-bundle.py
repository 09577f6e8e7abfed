#!/usr/bin/env python3
"""The LV2 bundle as hosts read it.

    check-bundle.py LV2_DIR

lv2_validate on the bundle's Turtle files reports no error and no warning;
lv2info (LV2_PATH=LV2_DIR) lists the plug-in with the ports below, in this
order, with these symbols, names, ranges and defaults; and the Turtle files
(read with sordi) give each control its unit and its 0.1 steps, and list the
six factory presets. The expectations are written here, from the README's
parameter table, not read from the code that writes the bundle.
"""

import os
import re
import shutil
import subprocess
import sys

URI = "https://tovrinstudios.com/plugins/sonavel-studio-fx"
LV2 = "http://lv2plug.in/ns/lv2core#"
UNITS = "http://lv2plug.in/ns/extensions/units#"

# index, symbol, name, minimum, maximum, default, unit, steps of 0.1
CONTROLS = [
    (4, "input", "Input", -24.0, 24.0, 0.0, "db"),
    (5, "carrier", "Carrier", 20.0, 1000.0, 220.0, "hz"),
    (6, "beat", "Binaural Difference", 0.5, 40.0, 8.0, "hz"),
    (7, "tone", "Tone Level", -60.0, 0.0, -24.0, "db"),
    (8, "mix", "Wet Mix", 0.0, 100.0, 100.0, "pc"),
    (9, "output", "Output", -24.0, 12.0, 0.0, "db"),
]
AUDIO = [
    (0, "in_left", "AudioPort", "InputPort"),
    (1, "in_right", "AudioPort", "InputPort"),
    (2, "out_left", "AudioPort", "OutputPort"),
    (3, "out_right", "AudioPort", "OutputPort"),
]
PRESETS = {"Delta 2 Hz", "Theta 6 Hz", "Alpha 10 Hz", "Beta 18 Hz", "Gamma 40 Hz", "Default"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    return result.returncode, result.stdout + result.stderr


def main():
    missing = [tool for tool in ["lv2_validate", "lv2info", "sordi"] if shutil.which(tool) is None]
    if missing:
        print("skipped: " + ", ".join(missing) + " not installed (scripts/install-packages.sh installs them)")
        return 77
    lv2_dir = os.path.abspath(sys.argv[1])
    bundle = os.path.join(lv2_dir, "sonavel-studio-fx.lv2")
    turtle = sorted(os.path.join(bundle, f) for f in os.listdir(bundle) if f.endswith(".ttl"))
    check(len(turtle) == 3, f"the bundle holds {len(turtle)} Turtle files, not 3: {turtle}")

    # 1. lv2_validate: "Found 0 errors", and no line saying error or warning.
    _, report = run(["lv2_validate"] + turtle)
    found = re.search(r"Found (\d+) errors", report)
    check(found is not None and found.group(1) == "0", "lv2_validate:\n" + report)
    for line in report.splitlines():
        if re.match(r"\s*(error|warning)", line, re.IGNORECASE):
            failures.append("lv2_validate: " + line)

    # 2. lv2info: the plug-in, its features and its ports.
    env = dict(os.environ, LV2_PATH=lv2_dir + ":/usr/lib/lv2")
    rc, info = run(["lv2info", URI], env)
    check(rc == 0, f"lv2info exits with {rc}:\n{info}")
    check(re.search(r"Name:\s+Sonavel Studio FX\n", info) is not None, "lv2info: no name \"Sonavel Studio FX\"")
    check(re.search(r"Author:\s+Tovrin Studios\n", info) is not None, "lv2info: no author \"Tovrin Studios\"")
    check("Required Features" not in info, "lv2info: the plug-in requires features")
    check(re.search(r"Optional Features:\s+" + re.escape(LV2 + "hardRTCapable"), info) is not None,
          "lv2info: hardRTCapable is not among the optional features")
    for preset in PRESETS:
        check(re.search(r"^\s+" + re.escape(preset) + r"$", info, re.MULTILINE) is not None,
              f"lv2info: no preset \"{preset}\"")

    ports = {}
    pieces = re.split(r"\n\s*Port (\d+):\n", info)
    for index, text in zip(pieces[1::2], pieces[2::2]):
        fields = {}
        for key, value in re.findall(r"^\s*(\w[\w ]*):\s+(.*)$", text, re.MULTILINE):
            fields.setdefault(key, value)
        fields["Type"] = " ".join(re.findall(re.escape(LV2) + r"(\w+Port)", text))
        ports[int(index)] = fields
    check(sorted(ports) == list(range(11)), f"lv2info lists ports {sorted(ports)}, not 0 to 10")

    for index, symbol, kind, direction in AUDIO:
        port = ports.get(index, {})
        check(port.get("Symbol") == symbol, f"port {index}: symbol {port.get('Symbol')}, not {symbol}")
        check(kind in port.get("Type", "") and direction in port.get("Type", ""),
              f"port {index} ({symbol}): type {port.get('Type')}, not {kind} {direction}")

    for index, symbol, name, low, high, default, _ in CONTROLS + [(10, "enabled", "Enabled", 0.0, 1.0, 1.0, None)]:
        port = ports.get(index, {})
        check(port.get("Symbol") == symbol, f"port {index}: symbol {port.get('Symbol')}, not {symbol}")
        check(port.get("Name") == name, f"port {index} ({symbol}): name {port.get('Name')}, not {name}")
        check("ControlPort" in port.get("Type", "") and "InputPort" in port.get("Type", ""),
              f"port {index} ({symbol}): not a control input")
        for key, expected in (("Minimum", low), ("Maximum", high), ("Default", default)):
            value = port.get(key)
            check(value is not None and float(value) == expected, f"port {index} ({symbol}): {key} {value}, not {expected}")
    enabled = ports.get(10, {})
    check(enabled.get("Designation") == LV2 + "enabled", "port 10 is not designated lv2:enabled")
    check(LV2 + "toggled" in enabled.get("Properties", ""), "port 10 is not lv2:toggled")

    # 3. The units and the steps, from the Turtle itself.
    _, triples = run(["sordi", os.path.join(bundle, "sonavel-studio-fx.ttl")])
    nodes = {}
    for subject, predicate, obj in re.findall(r"^(\S+) <([^>]+)> (.+) \.$", triples, re.MULTILINE):
        nodes.setdefault(subject, {}).setdefault(predicate, []).append(obj)
    by_symbol = {}
    for properties in nodes.values():
        for symbol in properties.get(LV2 + "symbol", []):
            by_symbol[symbol.strip('"')] = properties
    for index, symbol, _, low, high, _, unit in CONTROLS:
        properties = by_symbol.get(symbol, {})
        check(properties.get(UNITS + "unit") == [f"<{UNITS}{unit}>"],
              f"{symbol}: unit {properties.get(UNITS + 'unit')}, not units:{unit}")
        steps = properties.get("http://lv2plug.in/ns/ext/port-props#rangeSteps", ["none"])[0].split("^^")[0].strip('"')
        expected = round((high - low) / 0.1) + 1
        check(steps == str(expected), f"{symbol}: rangeSteps {steps}, not {expected} (0.1 steps)")
    check(not any("atom" in p or "patch" in p for props in nodes.values() for p in props), "the plug-in has atom or patch ports")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures; {len(ports)} ports")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
