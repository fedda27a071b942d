# Helpers shared by every subsystem's CMakeLists.

# OV_TOLERATE_MISSING (developer builds while several people edit one tree): a test
# or fuzz target whose sources are not written yet is skipped instead of failing.
option(OV_TOLERATE_MISSING "Skip tests whose sources do not exist yet" OFF)
function(ov_sources_missing out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT OV_TOLERATE_MISSING)
    return()
  endif()
  foreach(src ${ARGN})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(WARNING "skipping a target: ${src} does not exist yet")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# ov_logic_library(name SOURCES ... [DEPS ...])
# A logic library: plain C++ and the standard library, never Qt. Once every target is
# known (at the end of the configure step) the library's dependencies are walked,
# through their own link libraries: a Qt target or a view library among them stops
# the configure step with a message naming the chain.
function(ov_logic_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${OV_SOURCE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON
                                           OV_LAYER logic)
  # Qt's headers are not on a logic library's include path: a Qt include cannot build.
  # The name is put into the deferred call now; a deferred call reads its variables
  # only when it runs.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL ov_check_logic_library [[${name}]])")
  set_property(GLOBAL APPEND PROPERTY OV_LOGIC_LIBRARIES ${name})
endfunction()

# Stops the configure step when logic library name reaches a Qt target or a view
# library through its link libraries.
function(ov_check_logic_library name)
  set(seen "")
  set(queue "")
  get_target_property(deps ${name} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    list(APPEND queue "${name}|${dep}")
  endforeach()
  while(queue)
    list(POP_FRONT queue item)
    string(FIND "${item}" "|" bar REVERSE)
    string(SUBSTRING "${item}" 0 ${bar} chain)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${item}" ${start} -1 dep)
    # $<LINK_ONLY:x> and the like still link x.
    string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" dep "${dep}")
    if(dep STREQUAL "" OR dep IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dep})
    if(dep MATCHES "^Qt[0-9]*(::|[A-Z])")
      message(FATAL_ERROR "logic library ${name} depends on the Qt target ${dep} "
                          "(${chain} -> ${dep}); logic code never links Qt")
    endif()
    if(NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(layer ${dep} OV_LAYER)
    if(layer STREQUAL "view")
      message(FATAL_ERROR "logic library ${name} depends on the view library ${dep} "
                          "(${chain} -> ${dep}); the view calls the logic, never the reverse")
    endif()
    get_target_property(type ${dep} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type MATCHES "LIBRARY$")
      get_target_property(more ${dep} INTERFACE_LINK_LIBRARIES)
      if(more)
        foreach(next IN LISTS more)
          list(APPEND queue "${chain} -> ${dep}|${next}")
        endforeach()
      endif()
    endif()
  endwhile()
endfunction()

# ov_view_library(name SOURCES ... [DEPS ...]): windows, dialogs, painting (Qt Widgets).
function(ov_view_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${OV_SOURCE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} Qt6::Widgets Qt6::Gui Qt6::Core)
  set_target_properties(${name} PROPERTIES OV_LAYER view)
endfunction()

# ov_test_paths(target): what a test or benchmark knows of where things are: the source
# tree (OV_SOURCE_DIR), the built programs (OV_BIN_DIR), the shared corpus as configured
# (OV_SHARED_DIR), and tests/ on the include path (common/shared_corpus.h finds the
# shared corpus, or skips the test that needs it, with a message, when it is absent).
function(ov_test_paths name)
  target_include_directories(${name} PRIVATE ${OV_SOURCE_ROOT}/tests)
  target_compile_definitions(${name} PRIVATE
    OV_SOURCE_DIR="${OV_SOURCE_ROOT}" OV_SHARED_DIR="${OV_SHARED_DIR}"
    OV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# ov_test(name SOURCES ... [DEPS ...] [QT] [TIMEOUT s]): a GoogleTest executable under
# CTest. Every test runs with the offscreen platform, so none needs a display; QT only
# marks, for the reader, a test that opens windows.
function(ov_test name)
  cmake_parse_arguments(A "QT" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  ov_sources_missing(missing ${A_SOURCES})
  if(missing)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Each test runs in a home folder of its own (cmake/test_home.sh).
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        CROSSCOMPILING_EMULATOR ${OV_SOURCE_ROOT}/cmake/test_home.sh)
  ov_test_paths(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ov_script_test(name COMMAND program args... [SHARED relative...] [TIMEOUT s])
# A test that is a program or script rather than GoogleTest. It runs on the offscreen
# platform with OV_SOURCE_DIR, OV_BIN_DIR and OV_SHARED_DIR in its environment; exit
# code 77 reports it skipped. With SHARED it is skipped, saying why, when one of those
# paths inside the shared folder is absent at run time.
function(ov_script_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;SHARED" ${ARGN})
  # Through needs_shared.sh, so that OV_SHARED_DIR set at run time is honoured.
  add_test(NAME ${name} COMMAND ${OV_SOURCE_ROOT}/cmake/test_home.sh
           ${OV_SOURCE_ROOT}/cmake/needs_shared.sh ${OV_SHARED_DIR}
           ${A_SHARED} -- ${A_COMMAND})
  set(env QT_QPA_PLATFORM=offscreen OV_SOURCE_DIR=${OV_SOURCE_ROOT}
          OV_BIN_DIR=${CMAKE_BINARY_DIR}/bin)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${A_TIMEOUT}
                       ENVIRONMENT "${env}")
endfunction()

# ov_fuzzer(name SOURCES ... DEPS ... CORPUS dir)
# The source defines LLVMFuzzerTestOneInput. With OV_FUZZ (clang) it links libFuzzer;
# otherwise it links a small driver that replays the seed corpus, run under CTest.
# A seed corpus inside OV_SHARED_DIR may be absent (the replay is then skipped, and so
# is the fuzz run of scripts/test.sh); one in the source tree must exist.
function(ov_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  ov_sources_missing(missing ${A_SOURCES})
  if(missing)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(place tree)
  string(FIND "${A_CORPUS}" "${OV_SHARED_DIR}/" at)
  if(at EQUAL 0)
    set(place shared)
  endif()
  if(OV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${OV_SOURCE_ROOT}/cmake/fuzz_replay_main.cpp)
    set_target_properties(${name} PROPERTIES
                          CROSSCOMPILING_EMULATOR ${OV_SOURCE_ROOT}/cmake/test_home.sh)
    if(place STREQUAL shared)
      add_test(NAME ${name}.replay COMMAND ${name} --skip-if-missing ${A_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES SKIP_RETURN_CODE 77)
    else()
      add_test(NAME ${name}.replay COMMAND ${name} ${A_CORPUS})
    endif()
  endif()
  add_dependencies(ov_fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY OV_FUZZ_TARGETS "${name}|${A_CORPUS}|${place}")
endfunction()

# ov_benchmark(name [OWN_MAIN] SOURCES ... DEPS ...): a benchmark executable in
# build/bench, built only with OV_BENCH. It uses Google Benchmark (and is skipped when
# that is not installed) unless OWN_MAIN says the source measures and reports itself.
function(ov_benchmark name)
  cmake_parse_arguments(A "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  if(NOT OV_BENCH)
    return()
  endif()
  if(A_OWN_MAIN)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  elseif(TARGET benchmark::benchmark)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  else()
    return()
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  ov_test_paths(${name})
endfunction()

# OV_SANITIZE: everything built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the first finding ending the program. OV_FUZZ implies it and adds libFuzzer's coverage,
# so one such build serves both the sanitized test run and the fuzz runs.
option(OV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(OV_FUZZ OR OV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(OV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
