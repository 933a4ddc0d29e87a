# fish completion for qlx_conv
set -l cmds convert export par2txt txt2par info upload
complete -c qlx_conv -f
complete -c qlx_conv -l home -r -a '(__fish_complete_directories)' -d 'Home folder'
complete -c qlx_conv -l version -d 'Print the version'
complete -c qlx_conv -s h -l help -d 'Print the usage'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a convert -d 'Readout to CSV and log'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a export -d 'Readings as a tidy table'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a par2txt -d 'Parameter file as text'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a txt2par -d 'Parameter text to a file'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a info -d 'Summary of a file'
complete -c qlx_conv -n "not __fish_seen_subcommand_from $cmds" -a upload -d 'Parameter file to its server'
complete -c qlx_conv -n "__fish_seen_subcommand_from convert export" -F -a '(__fish_complete_suffix .qlb)'
complete -c qlx_conv -n "__fish_seen_subcommand_from par2txt upload" -F -a '(__fish_complete_suffix .qlp)'
complete -c qlx_conv -n "__fish_seen_subcommand_from info" -F
complete -c qlx_conv -n "__fish_seen_subcommand_from txt2par" -F
complete -c qlx_conv -n "__fish_seen_subcommand_from convert" -s f -x -a '0 1 2 3' -d 'Decoder flags'
complete -c qlx_conv -n "__fish_seen_subcommand_from export" -l format -x -a 'csv jsonl'
complete -c qlx_conv -n "__fish_seen_subcommand_from export" -l time-format -x -a 'iso spreadsheet'
complete -c qlx_conv -n "__fish_seen_subcommand_from export info" -l tz -x -d 'Time zone of the read-out'
complete -c qlx_conv -n "__fish_seen_subcommand_from export par2txt txt2par" -s o -r -F -d 'Output'
complete -c qlx_conv -n "__fish_seen_subcommand_from txt2par" -l base -r -F -d 'Base parameter file'
complete -c qlx_conv -n "__fish_seen_subcommand_from txt2par" -l keep-cookie
complete -c qlx_conv -n "__fish_seen_subcommand_from info" -l json
complete -c qlx_conv -n "__fish_seen_subcommand_from upload" -l host -x
complete -c qlx_conv -n "__fish_seen_subcommand_from upload" -l port -x
complete -c qlx_conv -n "__fish_seen_subcommand_from upload" -l script -x
