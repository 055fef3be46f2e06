# Writes a game's compiled-code table from its manifest:
#   cmake -DGAMEDATA=gamedata -DMANIFEST=game.json -DOUT=game_code_table.inc -P code_table.cmake
# one GAME_SCRIPT(name) or GAME_EVENT(name) line per function, in code-id order, as
# `gamedata codes` lists them (support/game_link.cpp makes the link record's code
# table of them). The file is rewritten only when it changes, so that a manifest edit
# that keeps the table rebuilds nothing.
foreach(arg GAMEDATA MANIFEST OUT)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "code_table.cmake: give -D${arg}=...")
  endif()
endforeach()
execute_process(COMMAND "${GAMEDATA}" codes "${MANIFEST}" OUTPUT_VARIABLE names RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "code_table.cmake: ${GAMEDATA} codes ${MANIFEST} failed:\n${errors}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" ";" names "${names}")
set(text "// Generated from the game's manifest by code_table.cmake: the compiled functions by code id.\n")
foreach(name IN LISTS names)
  if(name STREQUAL "")
    continue()
  elseif(name MATCHES "^tws_(Script|GlobalScript)_")
    string(APPEND text "GAME_SCRIPT(${name})\n")
  elseif(name MATCHES "^tws_Object_")
    string(APPEND text "GAME_EVENT(${name})\n")
  else()
    message(FATAL_ERROR "code_table.cmake: ${name} is neither a script nor an event handler")
  endif()
endforeach()
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
