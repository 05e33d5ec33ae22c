#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the C++ files against .clang-format and .clang-tidy:
#   tools/lint.sh BUILD-DIR [--all] [--record]
# The layout of every tracked file is checked, and clang-tidy looks at the
# files whose code changed since they were found clean (every file with
# --all); --record keeps the hashes of a clean run. BUILD-DIR is a
# configured and built tree: its
# compile_commands.json gives each file's flags, and its generated headers
# must be there.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
all= record=
for option in "${@:2}"; do
  case $option in
    --all) all=--all ;;
    --record) record=--record ;;
    *) echo "usage: tools/lint.sh BUILD-DIR [--all] [--record]" >&2; exit 64 ;;
  esac
done
cd "$top"
jobs=$(nproc)
status=0

# --- layout
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
format_log=$(mktemp)
trap 'rm -f "$format_log"' EXIT
# The first difference of each file is enough to say which files differ.
if ! printf '%s\0' "${sources[@]}" |
    xargs -0 -P"$jobs" -n 16 clang-format --dry-run -Werror --ferror-limit=1 2>"$format_log"; then
  count=$(grep -c 'error: code should be clang-formatted' "$format_log")
  echo "clang-format: $count files are laid out otherwise than .clang-format says; the first place in each:"
  cat "$format_log"
  echo "clang-format -i on them lays them out."
  status=1
fi

# --- clang-tidy
# A unity build's compile_commands.json names the files it compiles
# together: each file gets the command of its batch. -Werror is dropped: the
# build itself fails on GCC's warnings, and clang's own are not asked for.
# So is a precompiled header: clang cannot read GCC's, and every file
# includes what it uses itself.
database="$build/tidy"
mkdir -p "$database"
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'EOF' || exit 2
import json, re, sys
entries = []
for entry in json.load(open(sys.argv[1])):
    command = entry['command'].replace(' -Werror', '').replace(' -Winvalid-pch', '')
    command = re.sub(r' -include \S+/cmake_pch\.hxx', '', command)
    if '/Unity/unity_' not in entry['file']:
        entries.append(dict(entry, command=command))
        continue
    for line in open(entry['file']):
        included = re.match(r'#include "(.*)"', line)
        if included:
            entries.append({'directory': entry['directory'], 'file': included.group(1),
                            'command': command.replace(entry['file'], included.group(1))})
json.dump(entries, open(sys.argv[2], 'w'), indent=0)
EOF

# clang-tidy takes minutes over the whole tree, so it looks at the files
# whose code differs from when they were last found clean: tools/tidy-clean.txt
# lists each file with a hash of its code and of .clang-tidy itself (the
# layout check above has made sure the code is as clang-format lays it out,
# so a change of layout alone is no change). --record writes the list anew
# with the files found clean. A fresh or shallow clone needs no history.
clean_list=tools/tidy-clean.txt
tidy_config_hash=$(sha256sum < .clang-tidy)
code_hash() { { printf '%s\n' "$tidy_config_hash"; cat "$1"; } | sha256sum | cut -c1-16; }
mapfile -t all_sources < <(git ls-files '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h')
declare -A known=()
if [ -f "$clean_list" ]; then
  while read -r hash path; do known[$path]=$hash; done < "$clean_list"
fi
declare -A hashes=()
tidied=()
for path in "${all_sources[@]}"; do
  hashes[$path]=$(code_hash "$path")
  if [ "$all" = --all ] || [ "${known[$path]:-}" != "${hashes[$path]}" ]; then
    # A header is looked at through the files that include it.
    case $path in *.cpp) tidied+=("$path") ;; esac
  fi
done
# A changed header: the files of its folder that include it.
for path in "${all_sources[@]}"; do
  case $path in *.h) ;; *) continue ;; esac
  [ "${known[$path]:-}" = "${hashes[$path]}" ] && [ "$all" != --all ] && continue
  while IFS= read -r includer; do tidied+=("$includer"); done < <(git grep -l -F "$(basename "$path")\"" -- '*.cpp' | head -n 3)
done
mapfile -t tidied < <(printf '%s\n' "${tidied[@]}" | sort -u | grep -v '^$')
echo "clang-tidy: ${#tidied[@]} files whose code changed since they were found clean"
# Each file's findings go to a file of its own, so that a clean file is
# known clean whatever the others hold.
results="$build/tidy/results"
rm -rf "$results"
mkdir -p "$results"
tidy_one() {
  local out="$2/$(printf '%s' "$1" | tr '/' '_')"
  if clang-tidy -p "$3" --quiet --header-filter="^$4/(src|tests|tools|bench|fuzz)/" "$1" >"$out.log" 2>&1; then
    : >"$out.clean"
  fi
}
export -f tidy_one
if [ ${#tidied[@]} -gt 0 ]; then
  printf '%s\0' "${tidied[@]}" | xargs -0 -P"$jobs" -I{} bash -c 'tidy_one "$@"' _ {} "$results" "$database" "$top"
  for path in "${tidied[@]}"; do
    out="$results/$(printf '%s' "$path" | tr '/' '_')"
    [ -e "$out.clean" ] && continue
    echo "clang-tidy: findings in $path:"
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' \
      "$out.log"
    status=1
  done
fi
# The files known clean: those that were and have not changed, and those
# found clean now. A header counts as clean when the file that looked at it
# was.
if [ "$record" = --record ]; then
  for path in "${all_sources[@]}"; do
    clean=no
    [ "${known[$path]:-}" = "${hashes[$path]}" ] && [ "$all" != --all ] && clean=yes
    [ -e "$results/$(printf '%s' "$path" | tr '/' '_').clean" ] && clean=yes
    case $path in *.h) [ $status -eq 0 ] && clean=yes ;; esac
    [ $clean = yes ] && printf '%s %s\n' "${hashes[$path]}" "$path"
  done | sort -k2 > "$clean_list"
  echo "clang-tidy: $clean_list recorded"
fi
exit $status
