# Bash completion for the tape image tools. bash-completion loads this file when one of them is
# first completed, under that program's name, and it sets up all of them.

# Where an image is read, tape images first: names ending in .abs, and directories to go down
# into; any file when none of those fits what has been typed. Where a file is written, or a text
# read, every file is offered alike (_filedir).
_tapetools_images()
{
    local before=${#COMPREPLY[@]}
    _filedir abs
    ((${#COMPREPLY[@]} > before)) || _filedir
}

# True when "--" stands before the word being completed: every word after it is a file name.
_tapetools_options_ended()
{
    local word
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == -- ]] && return 0
    done
    return 1
}

# tapeshow takes any other word as a file name, one that begins with "-" too.
_tapeshow()
{
    local cur prev words cword
    _init_completion || return
    if ! _tapetools_options_ended; then
        case $prev in
            -h | --help | -V | --version) return ;;
        esac
        [[ $cur == -* ]] && COMPREPLY=($(compgen -W '-h --help -V --version --' -- "$cur"))
    fi
    _tapetools_images
}

# For a tool whose options take no value: the options $1 for a word that begins with "-",
# nothing after --help or --version, and tape images otherwise. Called with the caller's
# cur, prev, words and cword set by _init_completion.
_tapetools_options_or_images()
{
    if ! _tapetools_options_ended; then
        case $prev in
            -h | --help | -V | --version) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$1" -- "$cur"))
            return
        fi
    fi
    _tapetools_images
}

# How many operands stand before the word being completed: the words that are no option ("-"
# is one, standard input or output), and every word after "--".
_tapetools_operands_before()
{
    local word ended=false count=0
    for word in "${words[@]:1:cword-1}"; do
        if ! $ended && [[ $word == -- ]]; then
            ended=true
        elif $ended || [[ $word != -?* ]]; then
            count=$((count + 1))
        fi
    done
    echo $count
}

# The second operand of "tapelist IMAGE LISTING" is the listing it writes: any file. With
# --check every operand is a tape image.
_tapelist()
{
    local cur prev words cword
    _init_completion || return
    if [[ " ${words[*]:1:cword-1} " != *" --check "* && $cur != -* ]] &&
        (($(_tapetools_operands_before) == 1)); then
        _filedir
        return
    fi
    _tapetools_options_or_images '-h --help -V --version --check --json --'
}

_tapejoin()
{
    local cur prev words cword split
    _init_completion -s || return
    if ! _tapetools_options_ended; then
        case $prev in
            -o | --output)
                _filedir
                return
                ;;
            -h | --help | -V | --version) return ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version -o --output --no-leader --' -- "$cur"))
            return
        fi
    fi
    _tapetools_images
}

# tapemap's SVG document goes to any file; the picture's colour is one of three words.
_tapemap()
{
    local cur prev words cword split
    _init_completion -s || return
    if ! _tapetools_options_ended; then
        case $prev in
            -o | --output)
                _filedir
                return
                ;;
            --color)
                COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
                return
                ;;
            -h | --help | -V | --version) return ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version --json --picture --color= --svg -o --output --' -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
            return
        fi
    fi
    _tapetools_images
}

_tapediff()
{
    local cur prev words cword split
    _init_completion -s || return
    if ! _tapetools_options_ended; then
        case $prev in
            --color)
                COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
                return
                ;;
            -h | --help | -V | --version) return ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version -q --brief -s --silent --json --picture --color= --' -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
            return
        fi
    fi
    _tapetools_images
}

# tapemake reads listings, any text file, and writes a tape image: any file for both.
_tapemake()
{
    local cur prev words cword split
    _init_completion -s || return
    if ! _tapetools_options_ended; then
        case $prev in
            -o | --output)
                _filedir
                return
                ;;
            -w | --words | -h | --help | -V | --version) return ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version -o --output -w --words --no-leader --' -- "$cur"))
            return
        fi
    fi
    _filedir
}

# tapesplit reads one tape image; its prefix is a path, so directories are offered for it.
_tapesplit()
{
    local cur prev words cword split
    _init_completion -s || return
    if ! _tapetools_options_ended; then
        case $prev in
            -p | --prefix)
                _filedir -d
                return
                ;;
            --zeros | -h | --help | -V | --version) return ;;
        esac
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version --zeros -p --prefix -n --dry-run --' -- "$cur"))
            return
        fi
    fi
    _tapetools_images
}

# Each program's function above, _NAME, completes NAME: a new program needs only its function.
for _tapetools_function in $(compgen -A function _tape); do
    [[ $_tapetools_function == _tapetools_* ]] || complete -F "$_tapetools_function" "${_tapetools_function#_}"
done
unset _tapetools_function
