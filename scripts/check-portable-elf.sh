#!/usr/bin/env bash
# Checks that Linux ELF files load on every distribution with glibc 2.31 or
# newer: objdump -T shows no GLIBC_ symbol version above 2.31 and readelf -d no
# NEEDED library outside glibc's own (libc, libm, libmvec, libdl, libpthread,
# librt, the loader). Prints both for each file; exits non-zero if one fails.
#
#   bash scripts/check-portable-elf.sh FILE...
set -euo pipefail

max=2.31
glibc_libraries=" libc.so.6 libm.so.6 libmvec.so.1 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 "
status=0

for file in "$@"; do
    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    highest=$(objdump -T "$file" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
    echo "$(basename "$file"): NEEDED: ${needed:-none}; highest GLIBC_ version: ${highest:-none}"
    for library in $needed; do
        case $glibc_libraries in
            *" $library "*) ;;
            *) echo "  not part of glibc: $library" >&2; status=1 ;;
        esac
    done
    if [ -n "$highest" ] && [ "$(printf '%s\n%s\n' "$highest" "$max" | sort -V | tail -n 1)" != "$max" ]; then
        echo "  needs GLIBC_$highest, newer than $max:" >&2
        objdump -T "$file" | grep -E "GLIBC_$highest([^.0-9]|$)" | sed 's/^/    /' >&2
        status=1
    fi
done
exit $status
