# Installs the build into a scratch prefix and runs the installed tools there, with no library
# path set: they must find the installed libnubo.so on their own.
file(REMOVE_RECURSE ${NUBO_SCRATCH})
set(prefix ${NUBO_SCRATCH}/prefix)
set(ENV{LD_LIBRARY_PATH} "")
file(WRITE ${NUBO_SCRATCH}/int.c "int")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${NUBO_BINARY_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()

function(expect expected_result expected_output)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL "${expected_result}" OR NOT out STREQUAL "${expected_output}")
    message(FATAL_ERROR "${ARGN}\ngave ${result} and:\n${out}\n${err}")
  endif()
endfunction()

expect(0 "2\n" ${prefix}/bin/nubo-grep -c "MAX_\\l+ \\d+" ${NUBO_SAMPLE})
expect(1 "" ${prefix}/bin/nubo-grep "no such text" ${NUBO_SAMPLE})
expect(0 "1\t1\t3\t0\tkeyword\tint\n" ${prefix}/bin/nubo-lex ${NUBO_SCRATCH}/int.c)
