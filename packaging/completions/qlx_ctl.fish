# fish completion for qlx_ctl
set -l cmds list identify readout measure sync clear params collect
complete -c qlx_ctl -f
complete -c qlx_ctl -l iface -x -d 'Interface as the shell names it'
complete -c qlx_ctl -l tcp -x -d 'HOST:PORT'
complete -c qlx_ctl -l home -r -a '(__fish_complete_directories)' -d 'Home folder'
complete -c qlx_ctl -l json -d 'One JSON document as the result'
complete -c qlx_ctl -s q -l quiet -d 'Only what went wrong'
complete -c qlx_ctl -l version -d 'Print the version'
complete -c qlx_ctl -s h -l help -d 'Print the usage'
for c in list identify readout measure sync clear params collect
  complete -c qlx_ctl -n "not __fish_seen_subcommand_from $cmds" -a $c
end
complete -c qlx_ctl -n "__fish_seen_subcommand_from list collect" -l net -x -d 'Two hex digits'
complete -c qlx_ctl -n "__fish_seen_subcommand_from list collect" -l wait -x -d 'Seconds'
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout" -l full
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout" -l incremental
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout collect" -l retries -x
complete -c qlx_ctl -n "__fish_seen_subcommand_from clear" -l yes -d 'All data will be lost'
complete -c qlx_ctl -n "__fish_seen_subcommand_from collect" -l interfaces -x -a all
complete -c qlx_ctl -n "__fish_seen_subcommand_from params; and not __fish_seen_subcommand_from get set" -a 'get set'
complete -c qlx_ctl -n "__fish_seen_subcommand_from get" -s o -l output -r -F
complete -c qlx_ctl -n "__fish_seen_subcommand_from set" -l dry-run
complete -c qlx_ctl -n "__fish_seen_subcommand_from set" -F
