#!/usr/bin/env bash
# Builds a sample installer package (the installer with a configuration, a
# licence, two handheld files and a readme appended) and runs it against a
# sample Palm Desktop folder and a file registry in a temporary folder.
# Run from the repository's root (scripts/demo installer does).
set -euo pipefail

scripts/setup >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target palm-installer palm-registry >/dev/null
installer=$PWD/build/release/palm-installer/ui/palm-installer
registry=$PWD/build/release/tools/palm-registry/palm-registry

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PALM_REGISTRY_FILE="$work/registry"

# Palm Desktop: two users with install folders, their names in users.dat
# (number, a byte, a zero byte, then the display name and the folder's name,
# each after its length), and the registry values that lead to them.
palm="$work/Palm Desktop"
mkdir -p "$palm/SmithA/Install" "$palm/JonesB/Install"
printf '\x01\x00\x02\x00\x00\x00\x00\x00' > "$palm/users.dat"
printf '\x01\x00\x01\x00\x0bAlice Smith\x06SmithA' >> "$palm/users.dat"
printf '\x07\x00\x01\x00\x09Bob Jones\x06JonesB' >> "$palm/users.dat"
"$registry" set 'Software\U.S. Robotics\Pilot Desktop\Core\Path' sz "$palm"
"$registry" set 'Software\U.S. Robotics\Pilot Desktop\HotSync Manager\InstallConduit1\Module' sz inscnd.dll
"$registry" set 'Software\U.S. Robotics\Pilot Desktop\HotSync Manager\InstallConduit1\Directory' sz Install

# Two handheld files: a 78-byte Palm database header (name, attributes,
# dates, type and creator) and a few bytes of records.
handheld() {  # file, database name, type, creator
  { printf '%-32s' "$2" | tr ' ' '\0'
    printf '\x00\x01\x00\x01' ; head -c 24 /dev/zero
    printf '%s%s' "$3" "$4"; head -c 14 /dev/zero
    printf 'sample record data'; } > "$1"
}
src="$work/source"
mkdir -p "$src"
handheld "$src/Hello World.prc" "Hello World" appl HeWo
handheld "$src/notes.pdb" "Hello Notes" DATA HeWo

cat > "$src/Install.ini" <<'INI'
LICENSE
Hello World is free to use on any number of handhelds.
It comes without any warranty.
.
FILES
+Hello World program
Hello World.prc
-Sample notes for Hello World
notes.pdb
Choose what to install on your handheld.
.
USER
README
Thank you for installing Hello World.
HotSync your handheld to transfer the files.
.
INI

# The package: a copy of the installer with the files appended by "-a"
# (each run shows the start-up dialog, scans the users and ends).
package="$work/HelloWorldSetup"
cp "$installer" "$package"
for file in Install.ini "Hello World.prc" notes.pdb; do
  echo "appending $file"
  QT_QPA_PLATFORM=offscreen "$installer" -a "$package" "$src/$file"
done
echo "package: $(stat -c %s "$installer") bytes of program, $(stat -c %s "$package") bytes in all"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "running the package: accept the licence, pick the files and a user"
  (cd "$work" && "$package") || true
  for user in SmithA JonesB; do
    echo "install folder of $user:"; ls -l "$palm/$user/Install"
  done
  echo "registry:"; "$registry" list
else
  echo "no display: the package is not run (it shows dialogs and waits for the user)"
fi

# "-r" strips the entries again: the bare installer comes back.
QT_QPA_PLATFORM=offscreen "$installer" -r "$package"
cmp "$installer" "$package" && echo "stripped with -r: the package is the bare installer again"
