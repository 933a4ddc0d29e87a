# bash completion for qlx_conv
_qlx_conv() {
  local cur prev cmd i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      convert|export|par2txt|txt2par|info|upload) cmd=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $prev in
    --home) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "csv jsonl" -- "$cur")); return ;;
    --time-format) COMPREPLY=($(compgen -W "iso spreadsheet" -- "$cur")); return ;;
    --tz) COMPREPLY=($(cd /usr/share/zoneinfo 2>/dev/null && compgen -f -- "$cur")); return ;;
    -f) COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur")); return ;;
    -o|--base) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --host|--port|--script) return ;;
  esac
  local opts="--home --help --version"
  case $cmd in
    "") COMPREPLY=($(compgen -W "convert export par2txt txt2par info upload $opts" -- "$cur"))
        return ;;
    convert) opts+=" -f" ;;
    export) opts+=" --format -o --time-format --tz" ;;
    par2txt) opts+=" -o" ;;
    txt2par) opts+=" --base -o --keep-cookie" ;;
    info) opts+=" --json --tz" ;;
    upload) opts+=" --host --port --script" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  local ext
  case $cmd in
    convert|export) ext='*.[qQ][lL][bB]' ;;
    par2txt|upload) ext='*.[qQ][lL][pP]' ;;
    txt2par) ext='*.txt' ;;
    info) ext='*.[qQ][lL][bpBP]' ;;
  esac
  COMPREPLY=($(compgen -f -X "!$ext" -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _qlx_conv qlx_conv
