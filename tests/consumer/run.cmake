# Installs the built library (shared or static) into a scratch prefix, then builds and runs the
# consumer programs against it twice: through find_package(nubo CONFIG) and through pkg-config.
# The second program asks for C++20, which neither way may turn back into C++17.
file(REMOVE_RECURSE ${NUBO_SCRATCH})
set(prefix ${NUBO_SCRATCH}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

run(${CMAKE_COMMAND} --install ${NUBO_BINARY_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${NUBO_CONSUMER_SOURCE} -B ${NUBO_SCRATCH}/build -G ${NUBO_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${NUBO_CXX}
    "-DCMAKE_CXX_FLAGS=${NUBO_CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${NUBO_SCRATCH}/build)
run(${NUBO_SCRATCH}/build/consumer)
run(${NUBO_SCRATCH}/build/public_headers)
run(${NUBO_SCRATCH}/build/consumer_cxx20)

# The examples folder is a project of its own too, built against the installed package without
# a warning.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${NUBO_CONSUMER_SOURCE}/../../examples
                  -B ${NUBO_SCRATCH}/examples -G ${NUBO_GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
                  -DCMAKE_CXX_COMPILER=${NUBO_CXX} "-DCMAKE_CXX_FLAGS=${NUBO_CXX_FLAGS}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR err MATCHES "CMake Warning")
  message(FATAL_ERROR "configuring the examples on their own failed or warned:\n${out}\n${err}")
endif()
run(${CMAKE_COMMAND} --build ${NUBO_SCRATCH}/examples)
run(${NUBO_SCRATCH}/examples/regex_captures)

find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  file(GLOB_RECURSE pcfile ${prefix}/*/nubo.pc)
  get_filename_component(pcdir "${pcfile}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  # A static library (a build with BUILD_SHARED_LIBS=OFF) is linked with what it needs itself.
  file(GLOB_RECURSE shared ${prefix}/*/libnubo.so)
  set(static_flag "")
  if(NOT shared)
    set(static_flag --static)
  endif()
  execute_process(COMMAND ${PKG_CONFIG} ${static_flag} --cflags --libs nubo OUTPUT_VARIABLE flags
                  RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know nubo")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra UNIX_COMMAND "${NUBO_CXX_FLAGS}")
  run(${NUBO_CXX} ${extra} ${NUBO_CONSUMER_SOURCE}/main.cpp ${flags} -o ${NUBO_SCRATCH}/pc-consumer)
  get_filename_component(libdir "${pcdir}" DIRECTORY)
  set(ENV{LD_LIBRARY_PATH} ${libdir})
  run(${NUBO_SCRATCH}/pc-consumer)
  # The user's -std comes first and pkg-config's flags after it, as in the README's command.
  run(${NUBO_CXX} ${extra} -std=c++20 -DNUBO_EXPECTED_CPLUSPLUS=202002L
      ${NUBO_CONSUMER_SOURCE}/language_level.cpp ${flags} -o ${NUBO_SCRATCH}/pc-consumer-cxx20)
  run(${NUBO_SCRATCH}/pc-consumer-cxx20)
endif()
