# Fails when the program loads, directly or through another library, one of
# the libraries that only the program's modules may bring: a session that
# needs none of them must not pay for loading them at its start.
# cmake -DPROGRAM=<file> -P checklibraries.cmake
find_program(LDD ldd REQUIRED)
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT loaded MATCHES "libQt6Core")
  message(FATAL_ERROR "cannot list the libraries of ${PROGRAM}:\n${loaded}")
endif()
# Qt Network and Kerberos (the link client), FFmpeg (the clip decoder),
# libgsf (the compound files), libwmf and libemf2svg (the metafiles).
foreach(library libQt6Network libgssapi_krb5 libkrb5 libavcodec libavformat libswscale libgsf
                libwmf libemf2svg)
  if(loaded MATCHES "[\n\t ]${library}[-.]")
    message(FATAL_ERROR "${PROGRAM} loads ${library} at its start:\n${loaded}")
  endif()
endforeach()
