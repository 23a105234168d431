#!/usr/bin/env bash
# Stands for the example host: prints its arguments one to a line, and
# fails with status 3 when the first is "fail".
for a in "$@"; do echo "$a"; done
[[ ${1:-} == fail ]] && exit 3
exit 0
