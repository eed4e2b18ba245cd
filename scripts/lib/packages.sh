# shellcheck shell=bash
# Sourced by the scripts. ensure_packages installs the Debian packages given that are missing, as root, or exits
# with 2 and a clear message. Usage: ensure_packages <script name> <package>...
ensure_packages() {
  local script=$1
  shift
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "$script: missing packages: ${missing[*]}; run as root or install them first" >&2
    exit 2
  fi
  echo "Installing ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
}

# Lets dpkg install packages of a foreign architecture (multiarch), as root, or exits with 2.
# Usage: ensure_architecture <script name> <architecture>
ensure_architecture() {
  local script=$1 architecture=$2
  if [ "$(dpkg --print-architecture)" = "$architecture" ] ||
    dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "$script: dpkg lacks the $architecture architecture; run as root or add it first" >&2
    exit 2
  fi
  echo "Adding the $architecture architecture"
  dpkg --add-architecture "$architecture"
}
