#!/usr/bin/env bash
# Checks the C++ files against .clang-format and .clang-tidy:
#   tools/lint.sh BUILD-DIR [--all]
# The layout of every tracked file is checked. clang-tidy, which takes
# minutes over the whole tree, looks at the files changed since the latest
# tag (the tree was clean of findings there), or at every file with --all or
# when there is no tag. BUILD-DIR is a configured and built tree: its
# compile_commands.json gives each file's flags, and its generated headers
# must be there.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
all=${2:-}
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
database="$build/tidy"
mkdir -p "$database"
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'EOF' || exit 2
import json, re, sys
entries = []
for entry in json.load(open(sys.argv[1])):
    command = entry['command'].replace(' -Werror', '')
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

tag=$(git describe --tags --abbrev=0 2>/dev/null)
if [ "$all" = --all ] || [ -z "$tag" ]; then
  [ -z "$tag" ] && echo "clang-tidy: no tag to start from, so every file (minutes)"
  mapfile -t tidied < <(git ls-files '*.cpp')
else
  # A changed header is looked at alone, with the flags of a file beside it.
  mapfile -t tidied < <({ git diff --name-only --diff-filter=d "$tag" -- '*.cpp' '*.h'
                          git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
  echo "clang-tidy: ${#tidied[@]} files changed since $tag"
fi
if [ ${#tidied[@]} -gt 0 ]; then
  tidy_log="$build/tidy/findings.txt"
  if ! printf '%s\0' "${tidied[@]}" |
      xargs -0 -P"$jobs" -n 1 clang-tidy -p "$database" --quiet \
        --header-filter="^$top/(src|tests|tools|bench|fuzz)/" >"$tidy_log" 2>&1; then
    echo "clang-tidy: findings (also in $tidy_log):"
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' \
      "$tidy_log"
    status=1
  fi
fi
exit $status
