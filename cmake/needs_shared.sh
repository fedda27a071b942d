#!/bin/sh
# Runs a script test that needs parts of the shared folder, or reports it skipped.
# usage: needs_shared.sh CONFIGURED_DIR RELATIVE... -- COMMAND [ARG...]
# The folder is $OV_SHARED_DIR when set, otherwise CONFIGURED_DIR; the command sees it
# in OV_SHARED_DIR. Exit code 77 (with the reason) when a RELATIVE path is absent.
OV_SHARED_DIR="${OV_SHARED_DIR:-$1}"
export OV_SHARED_DIR
shift
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    if [ ! -e "$OV_SHARED_DIR/$1" ]; then
        echo "skipped: needs $OV_SHARED_DIR/$1, which is absent (the shared corpus is not" \
             "beside the checkout; set OV_SHARED_DIR to its folder to run this)"
        exit 77
    fi
    shift
done
shift
exec "$@"
