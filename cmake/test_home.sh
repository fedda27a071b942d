#!/bin/sh
# Runs a test with a home folder of its own: HOME and the XDG folders point into a new
# temporary folder, removed when the test ends, so no test reads the user's settings or
# leaves files (dialog histories, suites, recovery files) in the real home.
# usage: test_home.sh COMMAND [ARG...]
home="$(mktemp -d "${TMPDIR:-/tmp}/ov-test-home.XXXXXX")" || exit 1
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
"$@"
rc=$?
rm -rf "$home"
exit $rc
