# cmake -DINPUT=<file> -DOUTPUT=<file> [-DGROFF=<groff>] -P windows_text.cmake
# Writes INPUT with CR LF line ends for Windows users, a man page rendered as plain text by
# GROFF first when it is given.
if(GROFF)
  execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${INPUT}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
