#!/usr/bin/env bash
# Debian packages the page set generator reads (fonts, licence texts,
# message catalogues and msgunfmt), on top of the build's own. Only the
# generator needs them.
set -euo pipefail
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/deps.sh"
qx_install_deps gettext base-files coreutils fonts-dejavu-core fonts-freefont-ttf fonts-urw-base35 \
                fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei fonts-noto-cjk fonts-ipafont-gothic \
                fonts-ipafont-mincho fonts-nanum fonts-noto-mono fonts-inconsolata \
                fonts-croscore fonts-hack fonts-wqy-microhei fonts-arphic-gbsn00lp fonts-vlgothic \
                fonts-mplus fonts-unfonts-core fonts-baekmuk fonts-liberation fonts-droid-fallback \
                fonts-morisawa-bizud-gothic fonts-lexi-gulim \
                fonts-texgyre fonts-courier-prime fonts-gnutypewriter fonts-go fonts-jetbrains-mono \
                fonts-naver-d2coding fonts-lmodern fonts-ocr-b \
                fonts-crosextra-carlito fonts-crosextra-caladea fonts-ebgaramond fonts-cantarell \
                fonts-anonymous-pro fonts-arphic-gkai00mp fonts-hanazono fonts-sawarabi-mincho \
                fonts-sawarabi-gothic fonts-horai-umefont fonts-alee fonts-unfonts-extra \
                fonts-linuxlibertine fonts-sil-gentium fonts-sil-charis fonts-lato fonts-open-sans
