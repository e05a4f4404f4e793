# orvel_e2e_cases(GROUP SCRIPT PROGRAM CASES name... [TIMEOUT seconds] [ARGS arg...])
#
# Registers one ctest per case, "e2e.<GROUP>.<name>", each run as
#   sandbox.sh python3 SCRIPT --binary PROGRAM --artifacts <dir> <name>
# so that every case gets its own namespaces, X display, D-Bus session and test server and cases
# may run in parallel. PROGRAM may be a generator expression such as $<TARGET_FILE:orvel-analytics>.
# Exit code 77 (not root, a tool missing) marks the case skipped.
#
# Included by each case directory: the variables below belong to the including directory's scope.
set(ORVEL_E2E_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR})
# The desktop entry of the build, which the cases compare with the shell's windows.
set(ORVEL_E2E_DESKTOP_ENTRY
    ${PROJECT_BINARY_DIR}/panels/analytics/desktop-icons/${ORVEL_PROGRAM_NAME}.desktop)
find_package(Python3 COMPONENTS Interpreter)

function(orvel_e2e_cases group script program)
  cmake_parse_arguments(PARSE_ARGV 3 E2E "" "TIMEOUT" "CASES;ARGS")
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "e2e.${group}: no python3, cases not registered")
    return()
  endif()
  if(NOT E2E_TIMEOUT)
    set(E2E_TIMEOUT 90)
  endif()
  foreach(name ${E2E_CASES})
    add_test(NAME e2e.${group}.${name}
             COMMAND ${ORVEL_E2E_HARNESS_DIR}/sandbox.sh ${Python3_EXECUTABLE} ${script}
                     --binary ${program} --artifacts ${CMAKE_BINARY_DIR}/e2e-artifacts ${E2E_ARGS}
                     ${name})
    # Each case runs a browser engine with its children; two processors each keeps a parallel
    # ctest from starving them.
    set_tests_properties(e2e.${group}.${name} PROPERTIES
      LABELS e2e TIMEOUT ${E2E_TIMEOUT} SKIP_RETURN_CODE 77 PROCESSORS 2
      ENVIRONMENT "PYTHONPATH=${ORVEL_E2E_HARNESS_DIR};PYTHONDONTWRITEBYTECODE=1;ORVEL_E2E_DESKTOP_ENTRY=${ORVEL_E2E_DESKTOP_ENTRY}")
  endforeach()
endfunction()
