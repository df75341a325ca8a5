# SPDX-License-Identifier: MIT
# bash completion of quillane: commands, each command's options and the values they take. Everything comes
# from the program itself (its hidden "quillane __complete" listing), so the script never falls behind it.

# The candidates that start with what is typed, one a line on standard input; what is typed may hold a quote
# or backslashes, which are taken off before comparing.
_quillane_offer() {
    local typed=$1 candidate
    typed=${typed#[\"\']}
    typed=${typed//\\/}
    while IFS= read -r candidate; do
        [[ -n $candidate && $candidate == "$typed"* ]] && COMPREPLY+=("$candidate")
    done
}

_quillane() {
    COMPREPLY=()
    local program=${COMP_WORDS[0]:-quillane} cur=${COMP_WORDS[COMP_CWORD]} prev="" option=""
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--tuning=Pyth": bash splits at '=', so the option is the word before the '='; where '=' is no word
    # break the word holds both, and what is offered keeps the option in front.
    local lead=""
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*} lead=${cur%%=*}= cur=${cur#*=}
    elif [[ $cur == = ]]; then
        option=$prev cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    else
        option=$prev
    fi

    # The command is the first word, unless it is an option: then the program runs tune with it.
    local cmd=tune first=${COMP_WORDS[1]:-}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            _quillane_offer "$cur" < <({
                "$program" __complete options
                "$program" __complete options tune
            } 2>/dev/null | cut -f1)
        else
            _quillane_offer "$cur" < <("$program" __complete commands 2>/dev/null | cut -f1)
        fi
        return 0
    fi
    [[ $first != -* ]] && cmd=$first

    local options
    options=$("$program" __complete options "$cmd" 2>/dev/null) || return 0

    # A value after an option that takes one.
    local kind
    kind=$(awk -F'\t' -v o="$option" '$1 == o { print $2 }' <<<"$options")
    if [[ -n $kind && $kind != - ]]; then
        case $kind in
        file) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); compopt -o filenames 2>/dev/null ;;
        bundle) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); compopt -o filenames 2>/dev/null ;;
        number | name | port) ;;
        *)
            # The temperaments of another unit, when the line names one.
            local unit=() i
            for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
                [[ ${COMP_WORDS[i]} == --unit ]] && unit=(--unit "${COMP_WORDS[i + 1]}")
            done
            # The device list asks the sound server; it must not hold up the shell when that hangs.
            local limit=()
            command -v timeout >/dev/null && limit=(timeout 3)
            _quillane_offer "$cur" < <("${limit[@]}" "$program" __complete values "$kind" "${unit[@]}" 2>/dev/null)
            # Names hold spaces ("Kirnberger III", "Built-in Audio Analog Stereo"): the shell quotes them as it
            # quotes file names.
            compopt -o filenames 2>/dev/null
            ;;
        esac
        [[ -n $lead ]] && COMPREPLY=("${COMPREPLY[@]/#/$lead}")
        return 0
    fi

    if [[ $cur == -* ]]; then
        _quillane_offer "$cur" < <(cut -f1 <<<"$options")
        return 0
    fi

    # The words after the options: an action first where the command has them, then its operands.
    local actions
    actions=$("$program" __complete actions "$cmd" 2>/dev/null)
    if [[ -n $actions && $COMP_CWORD -eq 2 ]]; then
        _quillane_offer "$cur" <<<"$actions"
    elif [[ -n $actions && ${COMP_WORDS[2]} == remove ]]; then
        _quillane_offer "$cur" < <("$program" __complete values temperament 2>/dev/null)
        compopt -o filenames 2>/dev/null
    else
        case $("$program" __complete operands "$cmd" 2>/dev/null) in
        file) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); compopt -o filenames 2>/dev/null ;;
        bundle) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); compopt -o filenames 2>/dev/null ;;
        esac
    fi
    return 0
}
complete -F _quillane quillane
