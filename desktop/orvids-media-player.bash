# bash completion for orvids-media-player: the options, media files and
# folders to reach them.
_orvids_media_player() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -h | --help | -v | --version) return ;;
            --) break ;;
            -*) ;;
            *) return ;;  # one file only
        esac
    done
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-h --help -v --version' -- "$cur")
        return
    fi
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur")
        $(compgen -f -X '!*.@(mp3|mp2|mpg|mpeg|mpe|wav|avi|dat|au|aif|aiff|snd|mid|midi|rmi|cue|MP3|MP2|MPG|MPEG|MPE|WAV|AVI|DAT|AU|AIF|AIFF|SND|MID|MIDI|RMI|CUE)' -- "$cur"))
}
shopt -s extglob 2>/dev/null
complete -F _orvids_media_player orvids-media-player
