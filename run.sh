#!/usr/bin/env bash
# Starts the till on the demo shop database (build/data/jxc.db), creating it on first run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
if [ ! -f build/data/jxc.db ] && [ ! -f build/data/database.url ]; then
  build/till-db demo build/data/jxc.db
elif [ -f build/data/jxc.db ]; then
  build/till-db upgrade build/data/jxc.db >/dev/null   # a demo shop made by an older build
fi
exec build/till "$@"
