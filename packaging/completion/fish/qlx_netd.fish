# fish completion for qlx_netd
complete -c qlx_netd -f
complete -c qlx_netd -s h -l help -d 'Print the help and exit'
complete -c qlx_netd -l version -d 'Print the version and exit'
complete -c qlx_netd -l stdio -d 'Command lines from stdin, report lines to stdout'
complete -c qlx_netd -l sim -F -d 'Simulated dongles: the built-in world or a world file'
complete -c qlx_netd -l allow-exec -x -a '(__fish_complete_command)' -d 'A program that X may run'
complete -c qlx_netd -l fetch-dir -x -a '(__fish_complete_directories)' -d 'The folder below which G may send files'
complete -c qlx_netd -l listen -x -d 'Serve over TCP on ADDR:PORT'
complete -c qlx_netd -l camera -d 'Answer as a camera interface'
