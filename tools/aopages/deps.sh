#!/bin/sh
# Debian packages the page set generator reads (fonts, licence texts,
# message catalogues and msgunfmt). Only the generator needs them.
set -e
wanted="libfreetype-dev libtiff-dev gettext base-files coreutils fonts-liberation fonts-dejavu-core
        fonts-freefont-ttf fonts-urw-base35 fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
        fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho fonts-nanum"
missing=""
for p in $wanted; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
