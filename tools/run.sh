#!/usr/bin/env bash
# Installs what Tavora needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/app/tavora "$@"
