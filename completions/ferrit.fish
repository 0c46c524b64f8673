# fish completion for ferrit. Options glue their values: -e<var> completes
# environment variable names, -r<roots> directories, one after each ';' of
# the list. The first positional argument may be the roots too, so it
# completes directories; the search specification is left to the user.
# Flags are declared old-style (-o) because ferrit reads one option per
# argument: -sT is not -s -T.

# The directories completing the last ';'-separated item of the root list
# being typed, each preceded by the items before it.
function __ferrit_roots
    set -l token (commandline -ct | string unescape 2>/dev/null; or commandline -ct)
    set token (string replace -r -- '^-r' '' $token)
    set -l head (string match -r -- '^.*;' $token)
    for dir in (__fish_complete_directories (string replace -r -- '^.*;' '' $token) '')
        printf '%s%s\n' "$head" $dir
    end
end

# True while the current argument may be the roots: no positional argument
# and no roots given before it.
function __ferrit_roots_wanted
    set -l words (commandline -opc)
    set -e words[1]
    set -l options_end 0
    for word in $words
        if test $options_end = 1; or not string match -q -- '-*' $word
            return 1
        end
        switch $word
            case --
                set options_end 1
            case '-r*' -h
                return 1
        end
    end
    test $options_end = 1; or not string match -q -- '-*' (commandline -ct)
end

# Variable names for -e<var> only: a bare -e takes no value.
function __ferrit_variables
    string match -q -- '-e*' (commandline -ct); and set --names --export
end

complete -c ferrit -f
complete -c ferrit -n __ferrit_roots_wanted -a '(__ferrit_roots)'
complete -c ferrit -o d -d 'display the search roots'
complete -c ferrit -s e -x -a '(__ferrit_variables)' -d 'search the directories listed in an environment variable (-e<var>)'
complete -c ferrit -o f -d 'show the file name and extension only'
complete -c ferrit -o F -d 'show the full path (default)'
complete -c ferrit -o h -d 'search from the roots of all drives'
complete -c ferrit -o i -d 'search the directories listed in INCLUDE'
complete -c ferrit -o l -d 'search the directories listed in LIB'
complete -c ferrit -o m -d 'mark directories with a trailing path separator'
complete -c ferrit -o p -d 'search the directories listed in PATH'
complete -c ferrit -s r -x -a '(__ferrit_roots)' -d 'search from the given root paths, separated by ; (-r<roots>)'
complete -c ferrit -o R -d 'do not search subdirectories'
complete -c ferrit -o s -d 'succinct output, the path only'
complete -c ferrit -o t -d 'show paths relative to the current directory'
complete -c ferrit -o T -d 'show paths relative to the search root'
complete -c ferrit -o u -d 'search subdirectories (default except for environment variables)'
complete -c ferrit -o v -d 'verbose output, time, attributes, size and path (default)'
complete -c ferrit -o V -d 'show the file version, if any'
complete -c ferrit -o w -d 'search from the current directory'
complete -c ferrit -o x -d 'accepted, has no effect'
complete -c ferrit -o 1 -d 'report the first match only (-<N> reports at most N)'
complete -c ferrit -l dirs -d 'search for directories'
complete -c ferrit -l directories -d 'search for directories'
complete -c ferrit -l files -d 'search for files (default)'
complete -c ferrit -l print0 -d 'end each output line with a NUL byte, for xargs -0'
complete -c ferrit -l help -d 'display the help'
complete -c ferrit -l version -d 'print the version number'
complete -c ferrit -o '?' -d 'display the help'
complete -c ferrit -n 'string match -q -- "-*" (commandline -ct)' -a -- -d 'end of options'
