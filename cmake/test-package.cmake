# Installs the built tree into a fresh prefix, builds the consumer project against it with find_package and
# runs it. Called by CTest with BUILD_DIR, CONSUMER_DIR, WORK_DIR, CXX_COMPILER and GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/keldora-commerce share/man/man1/keldora-commerce.1
             share/bash-completion/completions/keldora-commerce share/zsh/vendor-completions/_keldora-commerce)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The project's own warning flags must not reach a consumer.
file(GLOB targets_files ${prefix}/lib*/cmake/keldora-commerce/keldora-commerce-targets*.cmake)
foreach(f ${targets_files})
  file(READ ${f} text)
  if(text MATCHES "-W(all|extra|error|pedantic)")
    message(FATAL_ERROR "${f} passes the project's warning flags on to consumers")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
# Two typos, one edit each: 5 points apiece, and only the wallet earns any; then the second of two hits.
if(NOT out STREQUAL "p1 10\n2 p2\n")
  message(FATAL_ERROR "the consumer printed:\n${out}")
endif()
message(STATUS "consumer printed: ${out}")
