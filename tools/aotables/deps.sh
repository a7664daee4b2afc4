#!/bin/sh
# Debian packages the table generator reads: FreeType and the fonts the
# templates and signature sets come from, plus the hold-out fonts of the
# tests' glyph fixture. Only the generator needs them.
set -e
wanted="libfreetype-dev fonts-liberation fonts-dejavu-core fonts-arphic-uming fonts-wqy-zenhei
        fonts-noto-cjk fonts-ipafont-gothic fonts-nanum fonts-urw-base35 fonts-arphic-ukai fonts-ipafont-mincho"
missing=""
for p in $wanted; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
