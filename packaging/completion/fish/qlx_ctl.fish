# fish completion for qlx_ctl
set -l commands list identify readout measure sync clear params collect
complete -c qlx_ctl -f
complete -c qlx_ctl -s h -l help -d 'Print the help and exit'
complete -c qlx_ctl -l version -d 'Print the version and exit'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -l iface -x -d 'Interface as the shell names it'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -l tcp -x -d 'Network interface at HOST:PORT'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -l home -x -a '(__fish_complete_directories)' -d 'Home folder'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -l json -d 'Print one JSON document as the result'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -s q -l quiet -d 'Only what went wrong on stderr'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a list -d 'The devices the interface hears'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a identify -d 'The identify report of a device'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a readout -d 'Read out a device into data/SNO/raw'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a measure -d 'One measurement of a device'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a sync -d "Set the device clock from this machine's clock"
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a clear -d 'Erase the device memory'
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a params -d "A device's parameter set as text"
complete -c qlx_ctl -n "not __fish_seen_subcommand_from $commands" -a collect -d 'Incremental read-out of every logger heard'
complete -c qlx_ctl -n "__fish_seen_subcommand_from list collect" -l net -x -d 'Only this net (two hex digits)'
complete -c qlx_ctl -n "__fish_seen_subcommand_from list collect" -l wait -x -d 'Seconds to listen'
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout collect" -l retries -x -d 'Attempts'
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout" -l full -d 'Read the whole memory'
complete -c qlx_ctl -n "__fish_seen_subcommand_from readout" -l incremental -d 'Read only what is new'
complete -c qlx_ctl -n "__fish_seen_subcommand_from clear" -l yes -d 'All data on the device will be lost'
complete -c qlx_ctl -n "__fish_seen_subcommand_from collect" -l interfaces -x -d 'all, or a comma-separated list'
