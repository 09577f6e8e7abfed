#!/usr/bin/env bash
# Prints the Debian archive this machine's apt already uses (the first "debian"
# URI in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list), so that the
# Debian trees made with debootstrap come from the same place; falls back to
# http://deb.debian.org/debian.
set -euo pipefail

mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:.*\/debian\/?$/) { print $i; exit } }')
fi
echo "${mirror:-http://deb.debian.org/debian}"
