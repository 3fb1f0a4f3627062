#!/usr/bin/env bash
# Runs every test: the whole suite on SQLite, then the database suites on a throwaway PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
cd build
ctest --output-on-failure -j2 "$@"
../scripts/pg-test-server start
trap '../scripts/pg-test-server stop' EXIT
TILL_TEST_PG="$(../scripts/pg-test-server uri)" ctest --output-on-failure -j2 -L db "$@"
