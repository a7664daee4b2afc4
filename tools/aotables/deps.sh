#!/usr/bin/env bash
# Debian packages the table generator reads: FreeType and the fonts the
# templates and signature sets come from, plus the hold-out fonts of the
# tests' glyph fixture, on top of the build's own. Only the generator needs them.
set -euo pipefail
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/deps.sh"
qx_install_deps fonts-dejavu-core fonts-arphic-uming fonts-wqy-zenhei fonts-cwtex-kai fonts-noto-cjk fonts-ipafont-gothic \
                fonts-nanum fonts-urw-base35 fonts-arphic-ukai fonts-ipafont-mincho
