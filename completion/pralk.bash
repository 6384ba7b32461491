# SPDX-License-Identifier: MIT
# bash completion for pralk(1); bash-completion loads it by the command's name.

# The image operands of the words before the current one: those after `--`, and
# those that are no option and no option's value.
_pralk_images() {
    local i word ended=0
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if ((ended)); then
            printf '%s\n' "$word"
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == -C || $word == --directory || $word == -d || $word == --disk || $word == --color ||
            $word == --put || $word == --repair-to ]]; then
            # The option's value, the next word; bash splits `--put=OUT` into
            # `--put`, `=` and OUT.
            ((i++))
            [[ ${words[i]} == = ]] && ((i++))
        elif [[ $word != -?* ]]; then
            printf '%s\n' "$word"
        fi
    done
}

_pralk() {
    local cur prev words cword split
    _init_completion -s || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir '@(d88|D88|d77|D77)'
            return
        fi
    done

    case $prev in
        -C | --directory)
            _filedir -d
            return
            ;;
        -d | --disk)
            # The disks of the first image named so far, as d88info lists them.
            local image
            image=$(_pralk_images | head -n 1)
            # `-` is standard input, which a completion must not read.
            [[ -n $image && $image != - ]] && COMPREPLY=($(compgen -W "$(d88info -- "$image" 2>/dev/null | cut -d ' ' -f 1)" -- "$cur"))
            return
            ;;
        --color)
            COMPREPLY=($(compgen -W 'never always auto' -- "$cur"))
            return
            ;;
        --put | --repair-to)
            _filedir '@(d88|D88)'
            return
            ;;
        -h | --help | -V | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-C --directory= -d --disk= --check --color= --json --merge --repair-to= --salvage --put= --sync -h --help
            -V --version --' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir '@(d88|D88|d77|D77)'
}
complete -F _pralk pralk
