# bash completion for qlx_netd
_qlx_netd() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --sim|--allow-exec) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --fetch-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --listen) return ;;
  esac
  COMPREPLY=($(compgen -W "--listen --sim --stdio --camera --fetch-dir --allow-exec --help --version" \
    -- "$cur"))
}
complete -o filenames -F _qlx_netd qlx_netd
