#!/usr/bin/env bash
# Installs, with apt-get, whatever of the project's build and test needs is
# missing on a Debian 12 machine. Does nothing when all is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3 pkg-config
  googletest libbenchmark-dev nlohmann-json3-dev libstb-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  clang libclang-rt-14-dev
  hershey-fonts-data libmypaint-dev libcairo2-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
