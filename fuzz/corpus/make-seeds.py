#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: valid state blobs, each edge case of the
state tests, deep nesting and document type declarations with entity references.

corpus/state/       inputs for SonavelStateFuzzer (the blob itself)
corpus/host-state/  inputs for SonavelHostStateFuzzer (a mode byte, then the
                    blob: 0x01 appends the plug-in's own trailer, 0x00 does not)
"""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
declaration = '<?xml version="1.0" encoding="UTF-8"?>'


def blob(xml, stored_length=None):
    text = xml if isinstance(xml, bytes) else xml.encode()
    length = len(text) + 1 if stored_length is None else stored_length
    return b"VC2!" + struct.pack("<I", length & 0xFFFFFFFF) + text + b"\0"


def param(pid, value):
    return f'<PARAM id="{pid}" value="{value}"/>'


def all_six(carrier="300.0"):
    return (param("beat", "10.0") + param("carrier", carrier) + param("input", "3.0")
            + param("mix", "50.0") + param("output", "-3.0") + param("tone", "-12.0"))


def document(children, root="PARAMETERS", prolog=""):
    return f"{declaration}{prolog}<{root}>{children}</{root}>"


def nested(levels):
    return document("<N>" * levels + "</N>" * levels + all_six())


def billion_laughs():
    dtd = '<!DOCTYPE PARAMETERS [<!ENTITY lol0 "lol">'
    for level in range(1, 10):
        dtd += f'<!ENTITY lol{level} "' + f"&lol{level - 1};" * 10 + '">'
    return document(all_six() + '<X v="&lol9;"/>', prolog=dtd + "]>")


defaults = (param("beat", "8.0") + param("carrier", "220.0") + param("input", "0.0")
            + param("mix", "100.0") + param("output", "0.0") + param("tone", "-24.0"))

seeds = {
    "valid-defaults": blob(document(defaults)),
    "valid-all-six": blob(document(all_six())),
    "empty": b"",
    "eight-bytes": blob("")[:8],
    "wrong-magic": b"VC3!" + blob(document(all_six()))[4:],
    "zero-length": blob(document(all_six()), 0),
    "negative-length": blob(document(all_six()), -5),
    "length-2-31-minus-1": blob(document(all_six()), 0x7FFFFFFF),
    "not-xml": blob("this is not xml"),
    "unclosed-root": blob("<PARAMETERS>" + all_six()),
    "length-past-the-data": blob(document(all_six()), 100000),
    "foreign-root": blob(document(all_six(), root="PRESET")),
    "missing-tone": blob(document(all_six().replace(param("tone", "-12.0"), ""))),
    "no-children": blob(document("")),
    "duplicate-id": blob(document(all_six() + param("carrier", "440.0"))),
    "out-of-range": blob(document(all_six("5000"))),
    "snapped-to-step": blob(document(all_six("220.04"))),
    "no-leading-number": blob(document(all_six("abc") + param("input", "x1"))),
    "infinity": blob(document(all_six("inf") + param("tone", "-inf"))),
    "not-a-number": blob(document(all_six("nan") + param("mix", "-NaN"))),
    "child-without-value": blob(document(all_six() + '<PARAM id="mix"/>')),
    "other-element-same-id": blob(document(all_six() + '<KNOB id="beat" value="20.0"/>')),
    "nesting-at-the-limit": blob(nested(63)),
    "nesting-past-the-limit": blob(nested(64)),
    "nesting-1000": blob(nested(1000)),
    "doctype-billion-laughs": blob(billion_laughs()),
    "doctype-self-reference": blob(document(all_six() + '<X v="&a;"/>', prolog='<!DOCTYPE PARAMETERS [<!ENTITY a "&a;&a;">]>')),
    "doctype-external": blob(document(all_six() + '<X v="&e;"/>', prolog='<!DOCTYPE PARAMETERS [<!ENTITY e SYSTEM "/etc/passwd">]>')),
    # Byte sequences that are not UTF-8: an overlong 'r' that once restored and
    # then saved back as a lone 0xC1, the overlong three-byte '/', a UTF-16
    # surrogate, and a code point above U+10FFFF.
    "not-utf8-overlong-name": blob(declaration.encode() + b' <PARAMETERS><PARAM id="carrier" value="500.0"/>'
                                   b'<PAR\xc1\xb2 id="x"/></PARAMETERS>'),
    "not-utf8-overlong-three-bytes": blob(document(all_six()).encode().replace(b"<PARAM", b'<X v="\xe0\x80\xaf"/><PARAM', 1)),
    "not-utf8-surrogate": blob(document(all_six()).encode().replace(b"<PARAM", b'<X v="\xed\xa0\x80"/><PARAM', 1)),
    "not-utf8-above-10ffff": blob(document(all_six()).encode().replace(b"<PARAM", b'<X v="\xf4\x90\x80\x80"/><PARAM', 1)),
    "utf8-edges": blob(document(all_six() + '<X v="\u0080\u0800\ud7ff\ue000\U00010000\U0010ffff"/>')),
    "markup-in-quotes-comment-cdata": blob(document('<X a="<<</>" b=\'>\'><!-- <N><N> --><![CDATA[<N>]]></X>' + all_six())),
}

for folder, prefix in (("state", b""),):
    (here / folder).mkdir(exist_ok=True)
    for name, data in seeds.items():
        (here / folder / name).write_bytes(prefix + data)

(here / "host-state").mkdir(exist_ok=True)
for name, data in seeds.items():
    (here / "host-state" / (name + "-with-trailer")).write_bytes(b"\x01" + data)
for name in ("valid-all-six", "empty", "nesting-1000", "doctype-billion-laughs"):
    (here / "host-state" / (name + "-alone")).write_bytes(b"\x00" + seeds[name])


# corpus/host-calls/ inputs for SonavelHostCallsFuzzer: sequences of VST 3
# calls, encoded the way libFuzzer's FuzzedDataProvider reads them back. Numbers
# come from the end of the input backwards, most significant byte first, each in
# as many bytes as its range needs; byte strings come from the front.
class Calls:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the fuzzer consumes them

    def integer(self, value, low, high):
        assert low <= value <= high
        span, offset = high - low, value - low
        count = 0
        while count < 8 and span >> (8 * count) > 0:
            count += 1
        self.back += offset.to_bytes(count, "big") if count else b""
        return self

    def boolean(self, value):
        return self.integer(int(value), 0, 255)

    def uint64(self, value):
        return self.integer(value, 0, 2**64 - 1)

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))

    # The calls, in the fuzzer's own terms (Session::run).
    def start(self, playing=True):
        """playing: stereo buses, 48 kHz, 512 frames, active and processing."""
        return self.boolean(not playing)

    def set_active(self, state):
        return self.integer(2, 0, 9).boolean(state)

    def set_processing(self, state):
        return self.integer(3, 0, 9).boolean(state)

    def setup(self, rate, block=512):
        """setupProcessing: realtime, 32-bit samples, the rate bit for bit."""
        self.integer(1, 0, 9).integer(0, 0, 3).boolean(True)
        self.integer(2, 0, 7).uint64(struct.unpack("<Q", struct.pack("<d", rate))[0])
        return self.boolean(False).integer(block, 1, 1024)

    def process(self, frames=512):
        """A ramp on one stereo bus each way, no parameter changes, no context."""
        self.integer(8, 0, 9).boolean(False).integer(512 - frames, 0, 512).boolean(False)
        for _channel in range(2):
            # anySample: a value in -1.5...1.5 at the probability read as four
            # bytes (here 0.75 of the way, so 0.75); then, frame by frame, a zero byte for
            # "no sample of its own": the fill times (i % 7) / 7.
            self.integer(0, 0, 9).integer(int(0.75 * (2**32 - 1)), 0, 2**32 - 1)
            self.back += b"\0" * frames
        return self.integer(0, 0, 4).boolean(False).boolean(False)

    def restores(self):
        return self.integer(5, 0, 9)


def rate_seed(rate):
    """Stops, sets the rate up, starts again and plays two blocks."""
    return Calls().start().set_active(False).setup(rate).set_active(True).set_processing(True).process().process(256).restores()


inf, nan = float("inf"), float("nan")
host_calls = {
    "rate-smallest-denormal": rate_seed(5e-324),
    "rate-1e300": rate_seed(1e300),
    "rate-2039.999": rate_seed(2039.999),
    "rate-2040": rate_seed(2040.0),
    "rate-8000": rate_seed(8000.0),
    "rate-768000": rate_seed(768000.0),
    "rate-1536000": rate_seed(1536000.0),
    "rate-1536000.0001": rate_seed(1536000.0001),
    "rate-nan": rate_seed(nan),
    "rate-minus-infinity": rate_seed(-inf),
    # 8 kHz in blocks of 256 is accepted; NaN in blocks of 1024 is refused, so
    # blocks of 256 still play and one of 512 is still refused.
    "refused-rate-keeps-the-setup": Calls().start().set_active(False).setup(8000.0, 256).set_active(True).process(256)
                                    .set_active(False).setup(nan, 1024).set_active(True).process(256).process(512).restores(),
}

(here / "host-calls").mkdir(exist_ok=True)
for name, calls in host_calls.items():
    (here / "host-calls" / name).write_bytes(calls.data())
