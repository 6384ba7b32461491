# SPDX-License-Identifier: MIT
# bash completion for d88info(1); bash-completion loads it by the command's name.

_d88info() {
    local cur prev words cword
    _init_completion || return

    # Options come before IMAGE; after it the one operand left is DISK.
    local i word ended=0 operands=()
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if ((ended)) || [[ $word != -?* ]]; then
            operands+=("$word")
            ended=1
        elif [[ $word == -- ]]; then
            ended=1
        fi
    done

    case ${#operands[@]} in
        0)
            if [[ $cur == -* ]] && ((!ended)); then
                COMPREPLY=($(compgen -W '-h --help -V --version --' -- "$cur"))
                return
            fi
            _filedir '@(d88|D88|d77|D77)'
            ;;
        1)
            [[ ${operands[0]} == - ]] && return
            COMPREPLY=($(compgen -W "$(d88info -- "${operands[0]}" 2>/dev/null | cut -d ' ' -f 1)" -- "$cur"))
            ;;
    esac
}
complete -F _d88info d88info
