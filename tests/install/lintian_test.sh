#!/usr/bin/env bash
# The Debian package as lintian judges it: no error and no warning (the notes of lower levels
# are shown, not counted). Exits 77, a skip, where lintian is not installed.
# Run as: lintian_test.sh PACKAGE.deb
set -euo pipefail
if ! command -v lintian >/dev/null; then
    echo "skipped: lintian is not installed (apt-get install lintian)"
    exit 77
fi
options=(--fail-on error,warning --display-level '>=info')
[ "$(id -u)" -ne 0 ] || options+=(--allow-root)
lintian "${options[@]}" "$1"
echo "lintian: no error or warning"
