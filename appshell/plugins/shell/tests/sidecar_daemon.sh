#!/bin/sh
# Stands in for the companion program: shows how it was started, and fails on request.
echo "started as: $0"
echo "arguments: $*"
echo "input: $(cat)"
grep -E "SigIgn|SigBlk" /proc/$$/status
echo "to stderr" >&2
exit 7
