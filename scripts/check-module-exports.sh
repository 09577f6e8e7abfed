#!/usr/bin/env bash
# Checks that each Linux VST 3 module exports exactly its entry points,
# GetPluginFactory, ModuleEntry and ModuleExit: nm -D --defined-only lists those
# three and no other symbol. Prints the list for each file; exits non-zero if one
# exports more or less.
#
#   bash scripts/check-module-exports.sh FILE...
set -euo pipefail

# SONAVEL_EXPECTED_EXPORTS names another module's entry points (the LV2 module:
# lv2_descriptor).
expected=${SONAVEL_EXPECTED_EXPORTS:-"GetPluginFactory ModuleEntry ModuleExit"}
status=0

for file in "$@"; do
    # Every defined dynamic symbol, absolute ones (the version node) included.
    exports=$(nm -D --defined-only "$file" | awk '{ print $NF }' | sort | tr '\n' ' ' | sed 's/ $//')
    echo "$(basename "$file"): exports $exports"
    if [ "$exports" != "$expected" ]; then
        echo "  expected exactly: $expected" >&2
        status=1
    fi
done
exit $status
