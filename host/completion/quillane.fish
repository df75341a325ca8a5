# SPDX-License-Identifier: MIT
# fish completion of quillane: commands, each command's options and the values they take, all asked of the
# program itself (its hidden "quillane __complete" listing), as the bash completion does.

function __quillane_complete
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l program $words[1]
    set -l option $words[-1]
    set -l lead ''
    # "--tuning=Pyth" is one token: the option is its part before '=', and what is offered keeps it.
    if string match -q -- '--*=*' $current
        set option (string split -m 1 = -- $current)[1]
        set lead $option=
        set current (string split -m 1 = -- $current)[2]
    end
    if test (count $words) -eq 1
        # "name<TAB>summary" is fish's own "candidate<TAB>description".
        if string match -q -- '-*' $current
            $program __complete options 2>/dev/null | string replace -r '\t.*' ''
            $program __complete options tune 2>/dev/null | string replace -r '\t.*' ''
        else
            $program __complete commands 2>/dev/null
        end
        return
    end
    set -l cmd tune
    string match -q -- '-*' $words[2]; or set cmd $words[2]
    set -l lines ($program __complete options $cmd 2>/dev/null)

    set -l kind
    for line in $lines
        set -l parts (string split \t -- $line)
        test "$parts[1]" = "$option"; and set kind $parts[2]
    end
    if test -n "$kind" -a "$kind" != -
        switch $kind
            case file
                __fish_complete_path $current | string replace -r '^' -- $lead
            case bundle
                __fish_complete_directories $current | string replace -r '^' -- $lead
            case number name port
            case '*'
                # The device list asks the sound server; it must not hold up the shell when that hangs.
                timeout 3 $program __complete values $kind 2>/dev/null | string replace -r '^' -- $lead
        end
        return
    end
    if string match -q -- '-*' $current
        string replace -r '\t.*' '' -- $lines
        return
    end

    # The words after the options: an action first where the command has them, then its operands.
    set -l actions ($program __complete actions $cmd 2>/dev/null)
    if test (count $actions) -gt 0 -a (count $words) -eq 2
        printf '%s\n' $actions
    else if test (count $actions) -gt 0 -a "$words[3]" = remove
        $program __complete values temperament 2>/dev/null
    else
        switch ($program __complete operands $cmd 2>/dev/null)
            case file
                __fish_complete_path $current
            case bundle
                __fish_complete_directories $current
        end
    end
end

complete -c quillane -f -a '(__quillane_complete)'
