# fish completion for qlx_netd
complete -c qlx_netd -f
complete -c qlx_netd -l listen -x -d 'ADDR:PORT'
complete -c qlx_netd -l sim -r -F -d 'Simulated dongles (a world file)'
complete -c qlx_netd -l stdio -d 'Command lines on stdin, reports on stdout'
complete -c qlx_netd -l camera -d 'Answer as a camera interface'
complete -c qlx_netd -l fetch-dir -r -a '(__fish_complete_directories)'
complete -c qlx_netd -l allow-exec -r -F -d 'A program the driver may run'
complete -c qlx_netd -l version -d 'Print the version'
complete -c qlx_netd -s h -l help -d 'Print the usage'
