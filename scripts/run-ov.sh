#!/bin/sh
# Installs what is missing, builds, and starts ov in its own suite directory
# (OV_SUITE_DIR, default ~/Orvane), where OV.PRM and the work folders live.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target ov
suite="${OV_SUITE_DIR:-$HOME/Orvane}"
mkdir -p "$suite"
cd "$suite"
exec "$root/build/bin/ov" "$@"
