# SPDX-License-Identifier: GPL-3.0-or-later
# What the benchmark scripts tell their figures with, sourced after
# bench/options.sh (verdict needs smoke).

# fail TEXT...: the benchmark cannot go on.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# calc EXPRESSION [DECIMALS]: floating-point arithmetic.
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
# verdict VALUE OP LIMIT: whether a figure meets its goal (nothing in a smoke run).
verdict() {
  [ $smoke -eq 1 ] && return
  if awk "BEGIN { exit !($1 $2 $3) }"; then echo " (goal $2 $3: met)"; else echo " (goal $2 $3: MISSED)"; fi
}
