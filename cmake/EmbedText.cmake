# orvel_embed_text(OUT_VAR NAMESPACE SYMBOL INPUT): generates a .cc that defines
# `extern const std::string_view NAMESPACE::SYMBOL` holding the bytes of INPUT, and sets OUT_VAR to it.
function(orvel_embed_text out_var ns symbol input)
  get_filename_component(input_abs ${input} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input_abs} -DOUTPUT=${output} -DNS=${ns} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${input_abs} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${input}")
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# Libraries are made from globbed folders that fill up over time; an empty translation unit keeps
# a library valid while its folder has no source yet.
set(ORVEL_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/generated/empty.cc)
if(NOT EXISTS ${ORVEL_EMPTY_SOURCE})
  file(WRITE ${ORVEL_EMPTY_SOURCE} "// Intentionally empty.\n")
endif()
