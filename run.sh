#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it, with the stand-in analyzer driver
# beside it as the driver it loads.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default
cmake --build --preset default
exec build/bin/zemra-pxi "$@"
