#!/usr/bin/env python3
"""The exact sine's constants, from mpmath at 3000 bits: the bits of 2/pi and of
pi/2 (64 a word), pi/2 as a double-double, the largest double not above pi/4,
and the series' reciprocals 1/(2n(2n+1)) and 1/((2n-1)2n) as double-doubles
(each the double nearest the value, then the double nearest what is left).

    python3 scripts/sine-constants.py           prints them as C++
    python3 scripts/sine-constants.py --check source/ExactSine.cpp
                                                compares them with the tables
                                                there; exits 1 on a difference
"""
import re
import sys

try:
    from mpmath import mp, mpf, pi, floor
except ImportError:
    print("skipped: no mpmath (the python3-mpmath package)")
    sys.exit(77)

mp.prec = 3000

TWO_OVER_PI_WORDS = 32
HALF_PI_WORDS = 16
SINE_TERMS = 14
COSINE_TERMS = 15


def words(value, count):
    """The first count * 64 bits after the binary point of value, 64 a word."""
    fraction = value - floor(value)
    scaled = int(floor(fraction * mpf(2) ** (64 * count)))
    return [(scaled >> (64 * (count - 1 - i))) & (2**64 - 1) for i in range(count)]


def nearest_double(value):
    return float(value)  # mpmath rounds to nearest


def double_double(value):
    hi = nearest_double(value)
    return hi, nearest_double(value - mpf(hi))


def largest_double_not_above(value):
    d = nearest_double(value)
    return d if mpf(d) <= value else float.fromhex(d.hex()) - 2.0 ** -53  # value in [1/2, 1)


def constants():
    return {
        "twoOverPiBits": words(2 / pi, TWO_OVER_PI_WORDS),
        "halfPiBits": words(pi / 2, HALF_PI_WORDS),
        "halfPi": list(double_double(pi / 2)),
        "quarterPi": [largest_double_not_above(pi / 4)],
        "sineReciprocals": [x for n in range(1, SINE_TERMS + 1) for x in double_double(mpf(1) / ((2 * n) * (2 * n + 1)))],
        "cosineReciprocals": [x for n in range(1, COSINE_TERMS + 1) for x in double_double(mpf(1) / ((2 * n - 1) * (2 * n)))],
    }


def as_cpp(name, values):
    if isinstance(values[0], int):
        return name + " =\n" + "\n".join("    0x%016xull," % v for v in values)
    return name + " =\n" + "\n".join("    %s," % v.hex() for v in values)


NUMBER = re.compile(r"-?0x[0-9a-fA-F.]+(?:p[-+]?\d+)?(?:ull)?")


def numbers_in(text):
    values = []
    for token in NUMBER.findall(text):
        if token.endswith("ull"):
            values.append(int(token[:-3], 16))
        else:
            values.append(float.fromhex(token))
    return values


def check(path):
    source = open(path).read()
    failures = 0
    for name, expected in constants().items():
        found = re.search(r"\b" + name + r"\b(?:\[\])?\s*(?:=\s*)?(\{.*?\});", source, re.S)
        if found is None:
            print("%s: not found in %s" % (name, path))
            failures += 1
            continue
        actual = numbers_in(found.group(1))
        if actual != expected:
            show = lambda v: hex(v) if isinstance(v, int) else v.hex()
            print("%s differs from the computed values:" % name)
            for i in range(max(len(actual), len(expected))):
                a = show(actual[i]) if i < len(actual) else "(none)"
                e = show(expected[i]) if i < len(expected) else "(none)"
                if a != e:
                    print("  [%d] source %s, computed %s" % (i, a, e))
            failures += 1
        else:
            print("%s: %d values as computed" % (name, len(expected)))
    return failures


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(1 if check(sys.argv[2]) else 0)
    for name, values in constants().items():
        print(as_cpp(name, values))
