#!/bin/sh
# Compiler launcher that only checks a source for errors: runs the compile command it is given with
# -fsyntax-only (templates are still instantiated, the dependency file is still written) and leaves
# an empty object file where the command names one, so the build sees the step done.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit
[ -z "$out" ] || : >"$out"
