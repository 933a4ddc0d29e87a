#!/bin/sh
# PROGRAM NAME COMPLETION_DIR: the program's bash, zsh and fish completions are valid for their
# shells (zsh and fish where installed) and offer exactly the subcommands that the program's
# --help lists, and no option that --help does not know.
prog=$1 name=$2 dir=$(cd "$3" && pwd) || exit 1
fail() { echo "FAIL: $name: $*" >&2; exit 1; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
"$prog" --help >"$tmp/help" 2>&1 || fail "--help exits $?"
# CLI11's help: "Subcommands:" then "  NAME   text" lines up to an empty line; options as
# "  -h,--help   text".
sed -n '/^Subcommands:/,/^$/p' "$tmp/help" | sed -n 's/^  \([a-z0-9_-]*\) .*/\1/p' | sort >"$tmp/subs"
sed -n 's/^  \(-[^ ]*\).*/\1/p' "$tmp/help" | tr ',' '\n' | sort -u >"$tmp/options"
[ -s "$tmp/options" ] || fail "no options in --help"
same() { # WHAT FILE: FILE holds the subcommands of --help, one each
  sort -u "$2" | diff "$tmp/subs" - >"$tmp/diff" ||
    fail "the $1 completion's subcommands differ from --help (< only --help, > only there): $(cat "$tmp/diff")"
}
known() { # WHAT FILE: every option in FILE is one of --help's
  for o in $(grep '^-' "$2"); do grep -qx -- "$o" "$tmp/options" || fail "the $1 completion offers $o"; done
}

bash_file=$dir/bash/$name
[ -f "$bash_file" ] || fail "no $bash_file"
bash -n "$bash_file" || fail "bash -n $bash_file"
# What bash offers after the program name, and after a dash.
offer() {
  bash -c '. "$1"; COMP_WORDS=("$2" "$3"); COMP_CWORD=1; "_$2"; printf "%s\n" "${COMPREPLY[@]}"' \
    - "$bash_file" "$name" "$1"
}
offer "" | grep -v '^-' >"$tmp/bash_subs"
same bash "$tmp/bash_subs"
offer - >"$tmp/bash_options"
grep -qx -- --help "$tmp/bash_options" || fail "bash offers no --help"
known bash "$tmp/bash_options"
shells=bash

if command -v zsh >/dev/null; then
  zsh_file=$dir/zsh/_$name
  zsh -n "$zsh_file" || fail "zsh -n $zsh_file"
  head -1 "$zsh_file" | grep -qx "#compdef $name" || fail "$zsh_file does not start with #compdef $name"
  sed -n '/^commands=(/,/^)/p' "$zsh_file" | sed -n "s/^  '\([a-z0-9_-]*\):.*/\1/p" >"$tmp/zsh_subs"
  same zsh "$tmp/zsh_subs"
  shells="$shells zsh"
fi

if command -v fish >/dev/null; then
  fish_file=$dir/fish/$name.fish
  fish --no-execute "$fish_file" || fail "fish --no-execute $fish_file"
  # In an empty folder, so that no file name is taken for a subcommand.
  mkdir "$tmp/empty"
  fish_offer() { (cd "$tmp/empty" && HOME=$tmp fish -c "source '$fish_file'; complete -C '$name $1'" | cut -f1); }
  fish_offer "" | grep -v '^-' >"$tmp/fish_subs"
  same fish "$tmp/fish_subs"
  fish_offer - >"$tmp/fish_options"
  grep -qx -- --help "$tmp/fish_options" || fail "fish offers no --help"
  known fish "$tmp/fish_options"
  shells="$shells fish"
fi
echo "$name: $shells completions valid; subcommands: $(tr '\n' ' ' <"$tmp/subs")"
