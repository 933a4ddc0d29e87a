# bash completion for qlx_ctl
_qlx_ctl() {
  local cur prev cmd sub i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      list|identify|readout|measure|sync|clear|collect) cmd=${COMP_WORDS[i]}; break ;;
      params) cmd=params; sub=${COMP_WORDS[i+1]}; break ;;
    esac
  done
  case $prev in
    --home) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --interfaces) COMPREPLY=($(compgen -W "all" -- "$cur")); return ;;
    --iface|--tcp|--net|--wait|--retries) return ;;
  esac
  local opts="--iface --tcp --home --json -q --quiet --help --version"
  case $cmd in
    "") COMPREPLY=($(compgen -W "list identify readout measure sync clear params collect $opts" \
          -- "$cur")); return ;;
    list) opts+=" --net --wait" ;;
    readout) opts+=" --full --incremental --retries" ;;
    clear) opts+=" --yes" ;;
    collect) opts+=" --net --interfaces --wait --retries" ;;
    params)
      if [[ -z $sub || $sub == "$cur" ]]; then
        COMPREPLY=($(compgen -W "get set" -- "$cur")); return
      fi
      [[ $sub == get ]] && opts+=" -o --output"
      [[ $sub == set ]] && opts+=" --dry-run"
      [[ $sub == set && $cur != -* ]] && { COMPREPLY=($(compgen -f -- "$cur")); return; }
      ;;
  esac
  COMPREPLY=($(compgen -W "$opts" -- "$cur"))
}
complete -o filenames -F _qlx_ctl qlx_ctl
