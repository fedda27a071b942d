#!/bin/sh
# Lays out a suite directory as the installer does: the files of data/ (the key table
# VIDEOKEY/ANSIBBS.KTS and the other files ov reads at start-up) are copied in; a file
# already there is kept, so the user's own edits survive.
# Usage: scripts/make-suite.sh DIR
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
suite="${1:?usage: make-suite.sh DIR}"
mkdir -p "$suite"
if [ -d "$root/data" ]; then
    cp -R -n "$root/data/." "$suite/"
fi
