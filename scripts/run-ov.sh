#!/bin/sh
# Installs what is missing, builds and starts ov. ov keeps OV.PRM and its work folders
# in its program folder (--suite DIR, else OV_SUITE_DIR, else ~/Orvane), made on the
# first start and filled with the shipped files it lacks.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target ov
exec "$root/build/bin/ov" "$@"
