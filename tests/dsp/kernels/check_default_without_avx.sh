#!/bin/sh
# check_default_without_avx.sh <objdump> "<Default objects;...>" "<AVX2 objects;...>"
# Fails when a Default kernel object holds a VEX/EVEX instruction or a ymm/zmm/mask register.
objdump=$1
default_objects=$(echo "$2" | tr ';' ' ')
avx2_objects=$(echo "$3" | tr ';' ' ')
pattern='^ *[0-9a-f]+:[[:space:]]+(v[a-z0-9]+[[:space:]]|.*%[yz]mm|.*%k[0-7])'

# shellcheck disable=SC2086
found=$("$objdump" -d --no-show-raw-insn $default_objects | grep -E "$pattern" | head -5)
if [ -n "$found" ]; then
  echo "AVX instructions in the Default kernel variant:"
  echo "$found"
  exit 1
fi
# shellcheck disable=SC2086
if ! "$objdump" -d --no-show-raw-insn $avx2_objects | grep -Eq "$pattern"; then
  echo "the check found no AVX instruction in the AVX2 variant either: it is broken"
  exit 1
fi
echo "Default kernel objects hold no AVX instruction"
