#!/usr/bin/env python3
"""Lists the x86-64 instruction-set extensions that machine code really uses,
read from objdump's disassembly, and checks them against what a path requires.

    instruction-sets.py [--objdump TOOL] [--vector-library LIBRARY]
                        --path NAME=FEATURE,... FILE[:SYMBOL,...] ... [--path ...]

    instruction-sets.py --self-test

Each --path names a vector path and the CPU features the engine requires before
it takes that path (as the compiler's __builtin_cpu_supports names them: avx2,
fma, avx512f); the files after it hold that path's code: an object file or
static library whole, or only the named functions of a binary. With
--vector-library, the functions of that static library which a path's object
files call are that path's code too. Prints one line per file: the extensions
found. Fails if any file uses an extension its path
does not require (SSE2 and earlier are x86-64's baseline and always allowed),
and if a whole object file of a path beyond the baseline holds code the linker
may merge with other files' copies (an inline function, a template instance).
--self-test reads the instructions of KNOWN_FORMS and fails if any is classified
otherwise than the Intel manual lists it.
"""

import argparse
import re
import subprocess
import sys

BASELINE = {"SSE2"}

# What implies what: a CPU with AVX2 has AVX, one with AVX-512F has AVX2 in
# practice but not by definition, so only the true implications are listed.
IMPLIES = {"AVX2": {"AVX"}, "AVX": {"SSE4.2"}, "SSE4.2": {"SSE4.1"}, "SSE4.1": {"SSSE3"}, "SSSE3": {"SSE3"}, "FMA": {"AVX"}}

SSE3 = {"addsubpd", "addsubps", "haddpd", "haddps", "hsubpd", "hsubps", "lddqu", "movddup", "movshdup", "movsldup"}
SSSE3 = {"pshufb", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd", "phsubsw", "pabsb", "pabsw", "pabsd",
         "pmaddubsw", "pmulhrsw", "psignb", "psignw", "psignd"}
SSE41 = {"blendpd", "blendps", "blendvpd", "blendvps", "pblendvb", "pblendw", "dppd", "dpps", "extractps", "insertps",
         "movntdqa", "mpsadbw", "packusdw", "pcmpeqq", "pextrb", "pextrd", "pextrq", "pinsrb", "pinsrd", "pinsrq",
         "pmaxsb", "pmaxsd", "pmaxud", "pmaxuw", "pminsb", "pminsd", "pminud", "pminuw", "pmuldq", "pmulld",
         "ptest", "roundpd", "roundps", "roundsd", "roundss", "phminposuw"} | {
    f"pmov{s}x{a}{b}" for s in "sz" for a, b in ("bw", "bd", "bq", "wd", "wq", "dq")}
SSE42 = {"pcmpgtq", "pcmpestri", "pcmpestrm", "pcmpistri", "pcmpistrm", "crc32"}
AVX2_ONLY = {"vpbroadcastb", "vpbroadcastw", "vpbroadcastd", "vpbroadcastq", "vbroadcasti128", "vperm2i128",
             "vpermd", "vpermq", "vpermpd", "vpermps", "vinserti128", "vextracti128", "vpmaskmovd", "vpmaskmovq",
             "vpsllvd", "vpsllvq", "vpsrlvd", "vpsrlvq", "vpsravd", "vpblendd",
             "vgatherdpd", "vgatherqpd", "vgatherdps", "vgatherqps", "vpgatherdd", "vpgatherqd", "vpgatherdq", "vpgatherqq"}
AVX512DQ = {"vpmullq", "vfpclasspd", "vfpclassps", "vfpclasssd", "vfpclassss", "vrangepd", "vrangeps", "vrangesd",
            "vrangess", "vreducepd", "vreduceps", "vreducesd", "vreducess", "vpmovm2d", "vpmovm2q", "vpmovd2m",
            "vpmovq2m", "vbroadcastf32x8", "vbroadcastf64x2", "vbroadcasti32x8", "vbroadcasti64x2",
            "vextractf32x8", "vextractf64x2", "vextracti32x8", "vextracti64x2", "vinsertf32x8", "vinsertf64x2",
            "vinserti32x8", "vinserti64x2", "kaddb", "kaddw", "kandb", "kandnb", "kmovb", "knotb", "korb",
            "kortestb", "kshiftlb", "kshiftrb", "ktestb", "ktestw", "kxnorb", "kxorb"} | {
    f"vcvt{t}{a}2{b}" for t in ("", "t") for a, b in (("pd", "qq"), ("pd", "uqq"), ("ps", "qq"), ("ps", "uqq"))} | {
    f"vcvt{a}2{b}" for a, b in (("qq", "pd"), ("qq", "ps"), ("uqq", "pd"), ("uqq", "ps"))}
# Packed logic on floating-point values is AVX-512DQ only in its 512-bit form.
AVX512DQ_ZMM = {"vandpd", "vandps", "vandnpd", "vandnps", "vorpd", "vorps", "vxorpd", "vxorps"}
K_WIDE = re.compile(r"^k[a-z]+[dq]$")  # 32- and 64-bit mask registers: AVX-512BW
# tzcnt is left out: compilers write "rep bsf" for the trailing zeros of a value
# that cannot be zero, objdump shows it as tzcnt, and a CPU without BMI1 runs it
# as bsf, with the same result.
BMI = {"andn", "bextr", "blsi", "blsmsk", "blsr"}
BMI2 = {"bzhi", "mulx", "pdep", "pext", "rorx", "sarx", "shlx", "shrx"}

EXTENDED_VECTOR = re.compile(r"%[xy]mm(1[6-9]|2[0-9]|3[01])\b")


def classify(mnemonic, operands):
    """The extensions one instruction needs (beyond the baseline)."""
    found = set()
    m = mnemonic
    zmm = "%zmm" in operands
    masked = "{%k" in operands or re.search(r"%k[0-7]\b", operands) is not None

    if m in SSE3:
        found.add("SSE3")
    if m in SSSE3:
        found.add("SSSE3")
    if m in SSE41:
        found.add("SSE4.1")
    if m in SSE42:
        found.add("SSE4.2")
    if m == "popcnt":
        found.add("POPCNT")
    if m == "lzcnt":
        found.add("LZCNT")
    if m in BMI:
        found.add("BMI1")
    if m in BMI2:
        found.add("BMI2")
    if m in ("vcvtph2ps", "vcvtps2ph") and not zmm:
        found.add("F16C")

    if m.startswith("v") and m not in ("verr", "verw"):
        found.add("AVX")
        if re.match(r"^vf(n)?m(add|sub|addsub|subadd)", m) and not zmm and not masked:
            found.add("FMA")
        if m in AVX2_ONLY or (m.startswith("vp") and "%ymm" in operands and not zmm):
            found.add("AVX2")
        # Broadcasting a float or a double: from memory AVX, from a register AVX2.
        if m in ("vbroadcastss", "vbroadcastsd") and re.match(r"%xmm", operands):
            found.add("AVX2")
        if zmm or masked or EXTENDED_VECTOR.search(operands):
            found.add("AVX-512F")
            if ("%xmm" in operands or "%ymm" in operands) and not zmm:
                found.add("AVX-512VL")
        if m in AVX512DQ or (zmm and m in AVX512DQ_ZMM):
            found.add("AVX-512DQ")
    elif m.startswith("k"):
        found.add("AVX-512F")
        if m in AVX512DQ:
            found.add("AVX-512DQ")
        elif K_WIDE.match(m):
            found.add("AVX-512BW")

    return found


# Instructions as objdump writes them, and the extensions beyond the baseline
# that the Intel manual lists for each form.
KNOWN_FORMS = [
    ("mulpd %xmm1,%xmm2", set()),
    ("pshufb %xmm1,%xmm2", {"SSSE3"}),
    ("vmulpd %ymm1,%ymm2,%ymm3", {"AVX"}),
    ("vpaddd %xmm1,%xmm2,%xmm3", {"AVX"}),
    ("vpaddd %ymm1,%ymm2,%ymm3", {"AVX", "AVX2"}),
    ("vfmadd231pd %ymm1,%ymm2,%ymm3", {"AVX", "FMA"}),
    ("vbroadcastss 0x10(%rip),%ymm1", {"AVX"}),
    ("vbroadcastss %xmm0,%ymm1", {"AVX", "AVX2"}),
    ("vbroadcastss %xmm0,%xmm1", {"AVX", "AVX2"}),
    ("vbroadcastsd (%rax),%ymm0", {"AVX"}),
    ("vbroadcastsd %xmm2,%ymm3", {"AVX", "AVX2"}),
    ("vpbroadcastd %xmm0,%ymm1", {"AVX", "AVX2"}),
]


def self_test():
    failures = 0
    for instruction, listed in KNOWN_FORMS:
        mnemonic, _, operands = instruction.partition(" ")
        found = classify(mnemonic, operands)
        if found != listed:
            print(f"FAIL: {instruction}: {', '.join(sorted(found)) or 'baseline'} instead of "
                  f"{', '.join(sorted(listed)) or 'baseline'}", file=sys.stderr)
            failures += 1
    print(f"{len(KNOWN_FORMS) - failures} of {len(KNOWN_FORMS)} known forms classified as the manual lists them")
    return 1 if failures else 0


def disassemble(objdump, target, aliases=None):
    """objdump's lines for a file, or only for the named functions in it (or
    under another of their names: objdump labels a function by one name)."""
    path, _, symbols = target.partition(":")
    command = [objdump, "-d", "--no-show-raw-insn", "-M", "att", path]
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout

    if not symbols:
        return text.splitlines()

    wanted = symbols.split(",")
    names = {w: (aliases or {}).get(w, {w}) for w in wanted}
    lines, keep, seen = [], False, set()

    for line in text.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if header:
            name = header.group(1)
            matched = [w for w in wanted if name in names[w] or name.startswith(w + "(") or (w in name and "_Z" in name)]
            keep = bool(matched)
            seen.update(matched)
            continue
        if keep:
            lines.append(line)

    missing = [w for w in wanted if w not in seen]
    if missing:
        sys.exit(f"{path}: no function named {', '.join(missing)}")

    return lines


def shared_code_sections(objdump, path):
    """The sections of an object file that hold code the linker may merge with
    other files' copies (inline functions and template instances: .text.NAME on
    ELF, .text$NAME on PE). Compiled for a path's instruction set, one of them
    could stand in for a copy that other code calls on any CPU."""
    text = subprocess.run([objdump, "-h", path], check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*\d+\s+(\.text[.$]\S+)", text, re.MULTILINE)]


def extensions_of(lines):
    found = set()
    for line in lines:
        parts = line.split("\t")
        if len(parts) < 2:
            continue
        words = parts[1].split(None, 1)
        if not words:
            continue
        mnemonic = words[0]
        if mnemonic in ("rex", "data16", "cs", "ds", "lock", "rep", "repz", "repnz", "notrack", "bnd") and len(words) > 1:
            words = words[1].split(None, 1)
            mnemonic = words[0]
        found |= classify(mnemonic, words[1] if len(words) > 1 else "")
    return found


# The compiler's names of the CPU features a path can require, as the Intel manual
# names the extensions.
FEATURE_NAMES = {"avx2": "AVX2", "fma": "FMA", "avx512f": "AVX-512F"}


def extension_of(feature):
    if feature not in FEATURE_NAMES:
        sys.exit(f"instruction-sets.py: unknown CPU feature {feature}; known: {', '.join(FEATURE_NAMES)}")
    return FEATURE_NAMES[feature]


def symbols(objdump, path):
    """The functions an object file or library defines, each with every name of
    the function (a library may give one function two names), and the symbols
    it calls without defining them (ELF and PE)."""
    text = subprocess.run([objdump, "-t", path], check=True, capture_output=True, text=True).stdout
    places, undefined, member = {}, set(), ""
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if re.search(r":\s+file format ", line):
            member = line
        elif "*UND*" in line or re.search(r"\(sec\s+0\)", line):
            undefined.add(words[-1])
        elif re.search(r"\sF\s+\.text", line) or re.search(r"\(sec\s+[1-9]\d*\).*\(ty\s+20\)", line):
            section = re.search(r"\(sec\s+(\d+)\)", line)
            place = (member, section.group(1) if section else words[-3], words[0] if section is None else words[-2])
            places[words[-1]] = place
    names_at = {}
    for name, place in places.items():
        names_at.setdefault(place, set()).add(name)
    return {name: names_at[place] for name, place in places.items()}, undefined


def closure(extensions):
    result = set(extensions)
    changed = True
    while changed:
        changed = False
        for e in list(result):
            for implied in IMPLIES.get(e, ()):
                if implied not in result:
                    result.add(implied)
                    changed = True
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--vector-library")
    parser.add_argument("--path", nargs="+", action="append", metavar="NAME=FEATURE,... FILE")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()

    if args.self_test:
        return self_test()
    if not args.path:
        parser.error("give --path, or --self-test")

    library_functions = symbols(args.objdump, args.vector_library)[0] if args.vector_library else set()

    failures = 0
    for group in args.path:
        name, _, required_text = group[0].partition("=")
        required = closure({extension_of(f) for f in filter(None, required_text.split(","))} | BASELINE)

        targets = group[1:]
        for target in group[1:]:
            if ":" not in target and library_functions:
                called = sorted(symbols(args.objdump, target)[1] & library_functions.keys())
                if called:
                    targets.append(f"{args.vector_library}:{','.join(called)}")

        for target in targets:
            used = extensions_of(disassemble(args.objdump, target, library_functions))
            extra = sorted(used - required)
            label = target if len(target) < 70 else "..." + target[-67:]
            print(f"{name:7} {label:72} uses: {', '.join(sorted(used)) or 'SSE2 only'}")
            if extra:
                print(f"FAIL: the {name} path runs {', '.join(extra)}, which it does not require", file=sys.stderr)
                failures += 1

            # A whole file compiled for more than the baseline must keep all its
            # code to itself.
            if ":" not in target and required != BASELINE:
                shared = shared_code_sections(args.objdump, target)
                if shared:
                    print(f"FAIL: {label} holds code other files may share: {', '.join(shared[:5])}", file=sys.stderr)
                    failures += 1

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
