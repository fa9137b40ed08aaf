#!/bin/sh
# Stands in for the companion program: shows how it was started, and fails on request.
echo "started as: $0"
echo "arguments: $*"
echo "input: $(cat)"
# Read by the shell itself: while it waits for a child of its own it blocks signals,
# and a child reading the shell's masks then sees those instead of the inherited ones.
while read -r line; do
  case $line in SigIgn:* | SigBlk:*) echo "$line" ;; esac
done </proc/$$/status
echo "to stderr" >&2
exit 7
