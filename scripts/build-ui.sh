#!/usr/bin/env bash
# Builds the interface into ui/dist (the desktop window and browser mode embed it).
# Installs the interface's npm packages from the lockfile first when node_modules is
# missing or older than package-lock.json. Needs Node.js 20.19 or newer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/ui"

if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "build-ui.sh: Node.js 20.19 or newer is needed (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi
npm run build
