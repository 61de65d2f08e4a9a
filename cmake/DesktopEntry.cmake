# Writes the desktop entry with the installed launcher's absolute path in
# Exec and TryExec. Run at install time (through install(CODE)) with:
#   OMP_DESKTOP_SOURCE  the entry as kept in the repository (bare names)
#   OMP_DESKTOP_OUTPUT  where to write the installed entry
#   OMP_LAUNCHER        the launcher's path under the prefix (no DESTDIR)
get_filename_component(launcher "${OMP_LAUNCHER}" ABSOLUTE)

# String values escape a backslash as "\\". Exec's program is quoted when
# it holds a character the entry's rules reserve; inside the quotes ", `, $
# and \ take a backslash (itself escaped as a string value's).
set(tryexec "")
set(quoted "")
set(reserved FALSE)
string(LENGTH "${launcher}" length)
math(EXPR last "${length} - 1")
foreach(i RANGE ${last})
    string(SUBSTRING "${launcher}" ${i} 1 c)
    if(c STREQUAL "\\")
        string(APPEND tryexec "\\\\")
        string(APPEND quoted "\\\\\\\\")
        set(reserved TRUE)
    elseif(c STREQUAL "\"" OR c STREQUAL "`" OR c STREQUAL "$")
        string(APPEND tryexec "${c}")
        string(APPEND quoted "\\\\${c}")
        set(reserved TRUE)
    else()
        string(APPEND tryexec "${c}")
        string(APPEND quoted "${c}")
        string(FIND " \t'><~|&;*?#()[]" "${c}" at)
        if(at GREATER_EQUAL 0)
            set(reserved TRUE)
        endif()
    endif()
endforeach()
if(reserved)
    set(exec "\"${quoted}\"")
else()
    set(exec "${launcher}")
endif()

file(READ "${OMP_DESKTOP_SOURCE}" entry)
string(REPLACE "\nExec=orvids-media-player " "\nExec=${exec} " entry "${entry}")
string(REPLACE "\nTryExec=orvids-media-player\n" "\nTryExec=${tryexec}\n" entry "${entry}")
file(WRITE "${OMP_DESKTOP_OUTPUT}" "${entry}")
