#!/usr/bin/env python3
"""The LV2 bundle as hosts read it.

    check-bundle.py LV2_DIR

lv2_validate on the bundle's Turtle files reports no error and no warning;
lv2info (LV2_PATH=LV2_DIR) lists the plug-in as a mixer plug-in with the ports
below, in this order, with these symbols, names, ranges and defaults; and the
Turtle files (read with sordi) give the plug-in its class and, in both the
manifest and the plug-in's file, its release version, give each control its
unit and its 0.1 steps, and list the six factory presets. The expectations are
written here, from the README's parameter table, not read from the code that
writes the bundle.

The version hosts see: LV2 takes a minor version of 0, or an odd minor or micro
version, for a development version. The product version x.y.z (the top-level
CMakeLists.txt) is published as lv2:minorVersion 2 * (100 * x + y) and
lv2:microVersion 2 * z.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

URI = "https://tovrinstudios.com/plugins/sonavel-studio-fx"
LV2 = "http://lv2plug.in/ns/lv2core#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
TOP_CMAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")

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


def expected_lv2_version():
    """(minor, micro) for the product version in the top-level CMakeLists.txt."""
    with open(TOP_CMAKE, encoding="utf-8") as f:
        found = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", f.read())
    if found is None:
        failures.append("no project(... VERSION x.y.z) in " + TOP_CMAKE)
        return None
    major, minor, patch = (int(n) for n in found.groups())
    return 2 * (100 * major + minor), 2 * patch


def triples_of(path):
    """subject -> predicate -> [objects], as sordi reads the file."""
    _, triples = run(["sordi", path])
    nodes = {}
    for subject, predicate, obj in re.findall(r"^(\S+) <([^>]+)> (.+) \.$", triples, re.MULTILINE):
        nodes.setdefault(subject, {}).setdefault(predicate, []).append(obj)
    return nodes


def integer(literal):
    value = literal.split("^^")[0].strip('"')
    return int(value) if re.fullmatch(r"-?\d+", value) else None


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
    check(re.search(r"Class:\s+Mixer Plugin\n", info) is not None, "lv2info: the class is not \"Mixer Plugin\"")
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

    # 3. The class and the version, from the Turtle itself: lv2:MixerPlugin and
    # no generator class; the release version in both files, as lilv reads it
    # to choose between two installed copies.
    nodes = triples_of(os.path.join(bundle, "sonavel-studio-fx.ttl"))
    plugin = nodes.get(f"<{URI}>", {})
    classes = plugin.get(RDF_TYPE, [])
    check(f"<{LV2}MixerPlugin>" in classes, f"the plug-in's classes {classes} lack lv2:MixerPlugin")
    for other in ("OscillatorPlugin", "GeneratorPlugin", "InstrumentPlugin", "UtilityPlugin"):
        check(f"<{LV2}{other}>" not in classes, f"the plug-in is still a lv2:{other}")

    version = expected_lv2_version()
    if version is not None:
        minor, micro = version
        check(minor > 0 and minor % 2 == 0 and micro % 2 == 0, f"{minor}.{micro} would be a development version")
        for name in ("manifest.ttl", "sonavel-studio-fx.ttl"):
            subject = triples_of(os.path.join(bundle, name)).get(f"<{URI}>", {})
            for predicate, wanted in (("minorVersion", minor), ("microVersion", micro)):
                values = [integer(v) for v in subject.get(LV2 + predicate, [])]
                check(values == [wanted], f"{name}: lv2:{predicate} {values}, not [{wanted}]")

        # Two copies installed, the other one a release older: lilv takes ours.
        with tempfile.TemporaryDirectory() as tmp:
            for name, (older_minor, older_micro) in (("a-older.lv2", (minor - 2, micro)), ("z-older.lv2", (minor, micro - 2))):
                if older_micro < 0:
                    continue
                shutil.rmtree(os.path.join(tmp, "ours.lv2"), ignore_errors=True)
                shutil.copytree(bundle, os.path.join(tmp, "ours.lv2"))
                older = os.path.join(tmp, name)
                shutil.rmtree(older, ignore_errors=True)
                shutil.copytree(bundle, older)
                for ttl in ("manifest.ttl", "sonavel-studio-fx.ttl"):
                    path = os.path.join(older, ttl)
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                    text = re.sub(r"lv2:minorVersion \d+", f"lv2:minorVersion {older_minor}", text)
                    text = re.sub(r"lv2:microVersion \d+", f"lv2:microVersion {older_micro}", text)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                _, chosen = run(["lv2info", URI], dict(os.environ, LV2_PATH=tmp + ":/usr/lib/lv2"))
                check(re.search(r"Bundle:\s+\S*/ours\.lv2/", chosen) is not None,
                      f"lilv chose another copy than ours over {older_minor}.{older_micro}:\n{chosen}")
                shutil.rmtree(older)

    # 4. The units and the steps.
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
