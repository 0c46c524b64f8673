# bash completion for ferrit                               -*- shell-script -*-
#
# Options glue their values: -e<var> completes environment variable names,
# -r<roots> directories, one after each ';' of the list. A bare -r takes the
# next argument as the roots, and the first positional argument may be the
# roots too, so both complete directories; the search specification is left
# to the user.

# Sets COMPREPLY to the directories completing the last ';'-separated item of
# $2 (the word as typed), each preceded by $1 and the items before it, quoted
# for the command line: -ra\;b gives -ra\;beta/. After an open quote,
# readline replaces only the text behind it: -r'a;b gives a;beta/.
_ferrit_roots()
{
    local prefix=$1 value=$2 head= quoted=0 dir
    if [[ $value == [\'\"]* ]]; then
        prefix= value=${value:1} quoted=1
    fi
    [[ $value == *\;* ]] && head=${value%;*}\;
    local last=${value##*;}
    ((quoted)) || last=${last//\\/}
    COMPREPLY=()
    while IFS= read -r dir; do
        ((quoted)) || printf -v dir %q "$dir"
        COMPREPLY+=("$prefix$head$dir")
    done < <(compgen -d -S / -- "$last")
    compopt -o nospace 2>/dev/null
}

_ferrit()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n ':=' || return
    else
        cur=${COMP_WORDS[COMP_CWORD]} words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    # What the words before this one have given: positional arguments, the
    # roots, the end of the options.
    local i word positionals=0 roots=0 options_end=0 root_word=0
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        root_word=0
        if ((options_end)) || [[ $word != -* ]]; then
            ((positionals++))
            continue
        fi
        case $word in
            --) options_end=1 ;;
            -r) roots=1 root_word=1 ;;
            -r* | -h) roots=1 ;;
        esac
    done

    if ((root_word)); then
        _ferrit_roots "" "$cur"
        return
    fi
    if ((!options_end)) && [[ $cur == -* ]]; then
        case $cur in
            -e*)
                mapfile -t COMPREPLY < <(compgen -P -e -e -- "${cur#-e}")
                return
                ;;
            -r*)
                _ferrit_roots -r "${cur#-r}"
                return
                ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W '-d -e -f -F -h -i -l -m -p -r
            -R -s -t -T -u -v -V -w -x -1 --dirs --directories --files
            --print0 --help --version -\? --' -- "$cur")
        [[ ${#COMPREPLY[@]} -eq 1 && $COMPREPLY == -[er] ]] &&
            compopt -o nospace 2>/dev/null
        return
    fi
    if ((positionals == 0 && !roots)); then
        _ferrit_roots "" "$cur"
    fi
} &&
    complete -F _ferrit ferrit

# ex: filetype=sh
