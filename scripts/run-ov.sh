#!/bin/sh
# Installs what is missing, builds, lays out the suite directory (OV_SUITE_DIR, default
# ~/Orvane) as the installer does and starts ov there, where OV.PRM and the work
# folders live.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target ov
suite="${OV_SUITE_DIR:-$HOME/Orvane}"
"$root/scripts/make-suite.sh" "$suite"
cd "$suite"
exec "$root/build/bin/ov" "$@"
