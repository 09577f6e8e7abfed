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
