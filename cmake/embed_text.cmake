# Embeds a text file into the program as a C string, regenerated whenever the file
# changes.
#
# lumo_embed_text(<target> <symbol> <file>) defines, in a generated source added to
# <target>, `extern const char lumo::embedded::<symbol>[]` holding the file's text.
#
# Run as a script (cmake -DSYMBOL=... -DINPUT=... -DOUTPUT=... -DROOT=... -P
# embed_text.cmake) it writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" text)
  file(RELATIVE_PATH name "${ROOT}" "${INPUT}")
  set(delimiter "LUMO_EMBED")
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
  endif()
  file(WRITE "${OUTPUT}"
    "// Generated from ${name} at build time; edit that file instead.\n"
    "namespace lumo::embedded {\n"
    "extern const char ${SYMBOL}[];\n"
    "const char ${SYMBOL}[] = R\"${delimiter}(${text})${delimiter}\";\n"
    "}  // namespace lumo::embedded\n")
  return()
endif()

set(LUMO_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(lumo_embed_text target symbol input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${input} -DOUTPUT=${output}
            -DROOT=${PROJECT_SOURCE_DIR} -P ${LUMO_EMBED_TEXT_SCRIPT}
    DEPENDS ${input} ${LUMO_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
