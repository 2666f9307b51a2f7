#!/usr/bin/env bash
# Writes the manual page of varnix22 from its own command-line help (`--help` of the
# program and of every subcommand), so the page says what the program says.
#   make-manpage.sh PROGRAM OUTPUT.1
set -euo pipefail
program=$1
out=$2
version=${VARNIX_VERSION:-2.2}

# Help text as roff: lines kept as they are (no filling), backslashes and leading dots
# and quotes escaped.
roff() {
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/^-/\\-/'
}

{
  echo ".TH VARNIX22 1 \"\" \"Varnix ${version}\" \"User Commands\""
  echo ".SH NAME"
  echo "varnix22 \\- serial EEPROM, PIC and 68HC05 programmer, bus emulator, logic analyser and script host"
  echo ".SH SYNOPSIS"
  echo ".B varnix22"
  echo "[\\fIgui\\fR] [\\fIOPTIONS\\fR]"
  echo ".br"
  echo ".B varnix22"
  echo "\\fICOMMAND\\fR [\\fIOPTIONS\\fR]"
  echo ".SH DESCRIPTION"
  echo "Without a command, or with \\fBgui\\fR, the program opens its window. With a command it"
  echo "runs without a window and prints to the terminal. Exit status: 0 success, 1 the"
  echo "operation failed, 2 bad usage or input."
  echo ".SH OPTIONS"
  echo ".nf"
  "$program" --help | roff
  echo ".fi"
  echo ".SH COMMANDS"
  # The names under "Subcommands:", up to the blank line that ends the list.
  commands=$("$program" --help | awk 'toupper($0) ~ /^SUBCOMMANDS:/ {on=1; next} on && !NF {exit} on {print $1}')
  for c in $commands; do
    echo ".SS $c"
    echo ".nf"
    "$program" "$c" --help | roff
    echo ".fi"
  done
  if "$program" gui --help >/dev/null 2>&1; then
    echo ".SS gui"
    echo ".nf"
    "$program" gui --help | roff
    echo ".fi"
  fi
  echo ".SH FILES"
  echo ".TP"
  echo ".I \$XDG_CONFIG_HOME/varnix/Varnix2.2.conf"
  echo "the settings (default ~/.config)"
  echo ".TP"
  echo ".I \$XDG_STATE_HOME/varnix/bench/"
  echo "the simulated bench's socket: one image per device (default ~/.local/state)"
  echo ".TP"
  echo ".I /usr/share/doc/varnix22/user_guide.md"
  echo "the user guide (Help \\(-> Contents in the window)"
} >"$out"
