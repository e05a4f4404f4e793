# orvel_configure_file(INPUT OUTPUT)
#
# configure_file(INPUT OUTPUT @ONLY), but the new text is written next to OUTPUT and renamed into
# place. configure_file itself truncates OUTPUT and writes it again, so a test that reads a
# generated file while another configure of the same build directory rewrites it could read a
# short or empty file; a rename shows a reader the old text or the new one. OUTPUT is left alone
# (time stamp included) when its text does not change, so nothing that depends on it rebuilds.
function(orvel_configure_file input output)
  set(staged ${output}.new)
  configure_file(${input} ${staged} @ONLY)
  if(EXISTS ${output})
    file(SHA256 ${staged} staged_hash)
    file(SHA256 ${output} output_hash)
    if(staged_hash STREQUAL output_hash)
      file(REMOVE ${staged})
      return()
    endif()
  endif()
  file(RENAME ${staged} ${output})
endfunction()
