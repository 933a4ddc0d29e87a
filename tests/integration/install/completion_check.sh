#!/bin/bash
# SRC: the bash completion of each program offers its commands and the options of the command
# typed, and files of the kind it takes; the zsh and fish files parse where those shells are.
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
dir="$src/packaging/completions"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
touch "$work/00A101_x.qlb" "$work/00A101_x.qlp" "$work/notes.txt"
# offers PROGRAM WORD... : the completions of the last word.
offers() {
  local prog=$1; shift
  (
    # shellcheck disable=SC1090
    source "$dir/$prog.bash"
    COMP_WORDS=("$prog" "$@")
    COMP_CWORD=$(($# ))
    cd "$work" && { "_$prog"; printf '%s\n' "${COMPREPLY[@]}"; }
  )
}
has() { grep -qx -- "$2" <<<"$1" || fail "'$3' offers no '$2': $(echo $1)"; }
hasnt() { grep -qx -- "$2" <<<"$1" && fail "'$3' offers '$2'"; return 0; }
r=$(offers qlx_conv ""); has "$r" export "qlx_conv"; has "$r" info "qlx_conv"
r=$(offers qlx_conv export --); has "$r" --tz "qlx_conv export --"; has "$r" --time-format "export"
hasnt "$r" --keep-cookie "qlx_conv export --"
r=$(offers qlx_conv export --format ""); has "$r" jsonl "--format"
r=$(offers qlx_conv export 00); has "$r" 00A101_x.qlb "export 00"; hasnt "$r" 00A101_x.qlp "export 00"
r=$(offers qlx_conv par2txt 00); has "$r" 00A101_x.qlp "par2txt 00"
r=$(offers qlx_ctl ""); has "$r" collect "qlx_ctl"; has "$r" --iface "qlx_ctl"
r=$(offers qlx_ctl readout 01:00A101 --); has "$r" --incremental "readout --"
r=$(offers qlx_ctl params ""); has "$r" get "params"
r=$(offers qlx_ctl params get --); has "$r" --output "params get --"
r=$(offers qlx_netd --); has "$r" --listen "qlx_netd --"
if command -v zsh >/dev/null; then
  for f in "$dir"/_qlx_*; do zsh -n "$f" || fail "zsh cannot read $f"; done
fi
if command -v fish >/dev/null; then
  for f in "$dir"/*.fish; do fish --no-execute "$f" || fail "fish cannot read $f"; done
fi
echo "completions: commands, options and files offered"
