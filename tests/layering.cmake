# The folders' include graph stays as designed: every `#include "<folder>/..."`
# of a product folder must be an edge listed here. Run by CTest:
#   cmake -DROOT=<repository> -P tests/layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "layering: ROOT is not set")
endif()

set(folders app core editor player style speech home platform)

# One allowed edge a line: "from -> to", with the reason where it is not plain.
set(allowed
  "app -> core"
  "app -> home"          # main hands Startup::run the function building the home window
  "core -> platform"     # start-up sets libVLC's plug-in folder
  "editor -> core"
  "editor -> home"       # the shared small boxes (SaveDialog, TipDialog, Tip2Dialog, LoginDialog) and the prompts, help and update windows
  "editor -> player"     # the editor window holds the player
  "editor -> speech"     # recognition and translation dialogs opened from the editor
  "editor -> style"      # the style panel and template dialog inside the editor
  "player -> core"
  "player -> home"       # SaveDialog
  "player -> platform"   # the libVLC layer
  "style -> core"
  "style -> editor"      # slidercustomer, the wheel-proof slider of the style controls
  "style -> home"        # TipDialog
  "speech -> core"
  "speech -> home"       # the shared small boxes
  "home -> core"
  "home -> editor"       # the home window owns the editor
  "home -> style"
  "home -> speech"
  "home -> platform"
)

set(failures "")
set(edges 0)
foreach(from ${folders})
  file(GLOB_RECURSE sources "${ROOT}/${from}/*.cpp" "${ROOT}/${from}/*.h" "${ROOT}/${from}/*.ui")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    # A designer form names the header of each custom widget it holds.
    file(STRINGS "${source}" headers REGEX "<header>[A-Za-z0-9_]+/")
    foreach(header ${headers})
      string(REGEX REPLACE "^.*<header>([A-Za-z0-9_]+/[^<]*)</header>.*$" "#include \"\\1\"" header "${header}")
      list(APPEND lines "${header}")
    endforeach()
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" to "${line}")
      if(to STREQUAL from)
        continue()
      endif()
      math(EXPR edges "${edges} + 1")
      list(FIND allowed "${from} -> ${to}" index)
      if(index EQUAL -1)
        file(RELATIVE_PATH relative "${ROOT}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND failures "  ${from} -> ${to}: ${relative}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(edges EQUAL 0)
  message(FATAL_ERROR "layering: no include between folders found under ${ROOT}")
endif()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "layering: includes outside the allowed edges:\n${failures}")
endif()
message(STATUS "layering: ${edges} includes between folders, all on allowed edges")
