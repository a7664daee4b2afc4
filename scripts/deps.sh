# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/demo and scripts/test.
qx_install_deps() {
  local wanted=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                libtiff-dev libjpeg62-turbo-dev binutils libopencv-imgproc-dev libopencv-photo-dev clang libclang-rt-dev
                libleptonica-dev libzxing-dev iso-codes fonts-ocr-b fonts-liberation libfreetype-dev
                libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd libpng-dev doxygen "$@")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}
