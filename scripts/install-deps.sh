#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine.
# clang (with its libFuzzer runtime) builds only the fuzz targets under fuzz/.
# libboost1.81-dev conflicts with libboost1.74-dev: nothing here pulls that in.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake g++ make \
  libeigen3-dev libboost1.81-dev rapidjson-dev libtbb-dev \
  libgtest-dev libgmock-dev libbenchmark-dev python3 \
  clang libclang-rt-14-dev
