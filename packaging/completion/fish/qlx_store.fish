# fish completion for qlx_store
set -l commands ingest loggers series gaps readouts
complete -c qlx_store -f
complete -c qlx_store -s h -l help -d 'Print the help and exit'
complete -c qlx_store -l version -d 'Print the version and exit'
complete -c qlx_store -l db -r -F -d 'The store: a SQLite file or a postgresql:// address'
complete -c qlx_store -l home -x -a '(__fish_complete_directories)' -d 'Home folder'
complete -c qlx_store -l json -d 'Print one JSON document as the result'
complete -c qlx_store -s q -l quiet -d 'Only what went wrong on stderr'
complete -c qlx_store -l lock-wait -x -d 'Seconds a writer waits for another'
complete -c qlx_store -n "not __fish_seen_subcommand_from $commands" -a ingest -d 'Store read-out files'
complete -c qlx_store -n "not __fish_seen_subcommand_from $commands" -a loggers -d 'Every logger in the store'
complete -c qlx_store -n "not __fish_seen_subcommand_from $commands" -a series -d 'Readings of a logger as a tidy table'
complete -c qlx_store -n "not __fish_seen_subcommand_from $commands" -a gaps -d 'Intervals in which a logger has no reading'
complete -c qlx_store -n "not __fish_seen_subcommand_from $commands" -a readouts -d 'The read-outs of a logger in the store'
complete -c qlx_store -n "__fish_seen_subcommand_from ingest" -F
complete -c qlx_store -n "__fish_seen_subcommand_from ingest" -l pending -d 'Every read-out file not stored yet'
complete -c qlx_store -n "__fish_seen_subcommand_from series" -l channel -x -d 'Only this channel'
complete -c qlx_store -n "__fish_seen_subcommand_from series" -l from -x -d 'From this time on (UTC)'
complete -c qlx_store -n "__fish_seen_subcommand_from series" -l to -x -d 'Before this time (UTC)'
complete -c qlx_store -n "__fish_seen_subcommand_from series" -l format -x -a 'csv jsonl' -d 'Output format'
complete -c qlx_store -n "__fish_seen_subcommand_from series" -s o -r -F -d 'Output file, or -'
