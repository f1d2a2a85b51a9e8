#!/usr/bin/env bash
# Remakes the results file the report tests read, with the batch tool of a build:
#   tests/report_fixture/make_fixture.sh [BUILD_DIR]     (default: build)
# batch.json is six flops of one cheap spot. The first run solves three of them without saving
# (a stand-in kestrune-cli fails the other three's solves); the second run resumes with
# --save-solutions and saves browse files of two of those, while the last one fails again. So
# report.sqlite holds flops done without a solution file, done with one, and failed.
# report.csv is the batch tool's own CSV report of it, which the host's tests compare with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fails `solve` for the boards listed in FAIL_BOARDS ("[44, 39, 4]|..."), passes the rest on.
cat > "$work/kestrune-cli" <<WRAPPER
#!/usr/bin/env bash
input=\$(cat)
IFS='|' read -ra boards <<< "\${FAIL_BOARDS:-}"
for board in "\${boards[@]}"; do
  if [[ "\$1" == solve && -n "\$board" && "\$input" == *"\"board\": \$board"* ]]; then
    echo "kestrune-cli: this flop is made to fail for the report fixture" >&2
    exit 1
  fi
done
exec "$build/bin/kestrune-cli" "\$@" <<< "\$input"
WRAPPER
chmod +x "$work/kestrune-cli"

rm -rf "$here/report.sqlite" "$here/report.csv" "$here/report-solutions"
cd "$here"
export KESTRUNE_TABLE_CACHE="$build/test-cache/hand-table.bin"
# Ah Th 4h, 9h 8h 7h, As Kh 2d
FAIL_BOARDS='[52, 36, 12]|[32, 28, 24]|[51, 48, 2]' \
  "$build/bin/kestrune-batch" run batch.json --db report.sqlite --workers 2 --threads-per-solve 1 \
  --cli "$work/kestrune-cli" || true
# As Kh 2d
FAIL_BOARDS='[51, 48, 2]' \
  "$build/bin/kestrune-batch" run batch.json --db report.sqlite --workers 2 --threads-per-solve 1 \
  --cli "$work/kestrune-cli" --save-solutions report-solutions --browse || true
"$build/bin/kestrune-batch" report report.sqlite --csv report.csv
