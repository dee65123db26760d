#!/bin/sh
# Personal installation of VESK: makes the personal folder given as the
# second argument, with its subfolders, and copies into it what a user
# starts with from the data folder given as the first argument.  Each step
# is printed; the first one that fails ends the installation with a status
# other than 0.
set -eu

if [ "$#" -ne 2 ]; then
  echo "usage: user_install.cmd DATA-FOLDER PERSONAL-FOLDER" >&2
  exit 2
fi
data=$1
personal=$2

# Only the user may read the personal files.
umask 077

echo "mkdir $personal"
mkdir -p -- "$personal"

for folder in brushes gradients drafton glintors spiralwright palettes patterns \
              plug-ins modules scripts tmp; do
  echo "mkdir $personal/$folder"
  mkdir -p -- "$personal/$folder"
done

if [ ! -e "$personal/veskrc" ]; then
  echo "creating $personal/veskrc"
  cat > "$personal/veskrc" <<'RC'
# Personal settings of VESK.  Statements here replace those of the system
# veskrc in the data folder; the preferences dialog adds its own below.
RC
fi

if [ -d "$data/palettes" ]; then
  for palette in "$data/palettes"/*; do
    [ -f "$palette" ] || continue
    echo "copying $palette to $personal/palettes"
    cp -- "$palette" "$personal/palettes/"
  done
fi
