#!/usr/bin/env bash
# Checks the layering of the library and the driver: no source file includes
# a header of a higher layer, and no layer's CMake target links a higher
# one. Layers, low to high: math; io and json; callbacks; model and lang
# (with the compiled model just above them); the inference folders mcmc,
# optimization and variational, which are peers and may not include each
# other; services; the driver. Prints every violation and fails if any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The rank of a source path or include. The tens are the layer; peers share
# the tens and differ in the units.
rank_of_path() {
  case "$1" in
    vela/lib/vela_math/* | vela/version.hpp) echo 0 ;;
    vela/io/* | vela/json/*) echo 10 ;;
    vela/callbacks/*) echo 20 ;;
    vela/model/* | vela/lang/*) echo 30 ;;
    models/*) echo 40 ;;
    vela/mcmc/*) echo 51 ;;
    vela/optimization/*) echo 52 ;;
    vela/variational/*) echo 53 ;;
    vela/services/*) echo 60 ;;
    velacli/*) echo 70 ;;
    *) echo "" ;;
  esac
}

rank_of_target() {
  case "$1" in
    vela_math) echo 0 ;;
    vela_io) echo 10 ;;
    vela_callbacks) echo 20 ;;
    vela_model) echo 30 ;;
    pair_demo_model) echo 40 ;;
    vela_mcmc) echo 51 ;;
    vela_optimization) echo 52 ;;
    vela_variational) echo 53 ;;
    vela_services | vela) echo 60 ;;
    velacli) echo 70 ;;
    *) echo "" ;;
  esac
}

# Whether something of rank $2 may be used from rank $1: the same rank, or a
# lower layer (not a peer).
allowed() {
  [ "$1" -eq "$2" ] || [ $(($2 / 10)) -lt $(($1 / 10)) ]
}

status=0

while IFS= read -r file; do
  from=$(rank_of_path "$file")
  while IFS=: read -r line target; do
    to=$(rank_of_path "$target")
    [ -z "$to" ] && continue
    if ! allowed "$from" "$to"; then
      echo "$file:$line: includes $target from a higher layer"
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" \
             | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
done < <(find vela models velacli -name '*.hpp' -o -name '*.cpp' | sort)

while IFS= read -r cmake_file; do
  # One target_link_libraries call per line, however it was wrapped.
  while read -r target libs; do
    from=$(rank_of_target "$target")
    [ -z "$from" ] && continue
    for lib in $libs; do
      to=$(rank_of_target "$lib")
      [ -z "$to" ] && continue
      if [ "$lib" = "$target" ] || ! allowed "$from" "$to" || [ "$from" -eq "$to" ]; then
        echo "$cmake_file: $target links $lib, which is not a lower layer"
        status=1
      fi
    done
  done < <(tr '\n' ' ' < "$cmake_file" \
             | grep -oE 'target_link_libraries\([^)]*\)' \
             | sed -E 's/target_link_libraries\(//; s/\)$//; s/\b(PUBLIC|PRIVATE|INTERFACE)\b//g')
done < <(find vela models velacli -name CMakeLists.txt | sort)

if [ "$status" -eq 0 ]; then
  echo "Layers: no include or link points upward."
fi
exit "$status"
