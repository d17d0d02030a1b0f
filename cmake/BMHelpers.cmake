# Small helpers shared by every module's CMakeLists.

# bm_add_test(NAME name SOURCES ... [LIBS ...] [LABELS unit|integration|ui ...] [ENV VAR=value ...])
# One GoogleTest binary per module, registered with CTest as a single test carrying the labels.
function(bm_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "")
    if(BM_SANITIZE MATCHES "thread")
        list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp halt_on_error=1 second_deadlock_stack=1")
    endif()
    if(BM_SANITIZE MATCHES "address")
        list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
                        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp"
                        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT "${env};${T_ENV}")
endfunction()

# A library linked whether or not the program names one of its functions.
set(CMAKE_LINK_LIBRARY_USING_BM_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_BM_NO_AS_NEEDED_SUPPORTED TRUE)

# bm_use_view_allocator(TARGET exe)
# Programs that build views allocate and free tens of thousands of small nodes per frame: they
# run on jemalloc, whose per-size slabs keep a frame's nodes together and make each allocation
# a few instructions (glibc's malloc spends about a fifth of a first frame on its own lists).
# Not in sanitizer or fuzz builds, which replace the allocator themselves. jemalloc is linked
# whether or not the program names one of its functions, since it takes over malloc itself.
function(bm_use_view_allocator)
    cmake_parse_arguments(A "" "TARGET" "" ${ARGN})
    if(BM_SANITIZE OR BM_FUZZ)
        return()
    endif()
    target_link_libraries(${A_TARGET} PRIVATE "$<LINK_LIBRARY:BM_NO_AS_NEEDED,${JEMALLOC_LINK_LIBRARIES}>")
endfunction()

# bm_embed_plist(TARGET exe SECTION name FILE path)
# Puts a property list into a named section of a bare executable, where Bundle and the standard
# ELF tools (readelf -p, objcopy --dump-section) find it.
function(bm_embed_plist)
    cmake_parse_arguments(E "" "TARGET;SECTION;FILE" "" ${ARGN})
    if(NOT E_TARGET OR NOT E_SECTION OR NOT E_FILE)
        message(FATAL_ERROR "bm_embed_plist needs TARGET, SECTION and FILE")
    endif()
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}${E_SECTION}.S")
    file(WRITE "${asm}.in"
        "    .section ${E_SECTION},\"a\",@progbits\n"
        "    .incbin \"${E_FILE}\"\n"
        "    .section .note.GNU-stack,\"\",@progbits\n")
    configure_file("${asm}.in" "${asm}" COPYONLY)
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${E_FILE}")
    target_sources(${E_TARGET} PRIVATE "${asm}")
endfunction()

# bm_log_program(TARGET target PROGRAM widgetExtension|shareExtension|restartDaemon|all)
# Chooses which level operations of the log sink a program carries.
function(bm_log_program)
    cmake_parse_arguments(L "" "TARGET;PROGRAM" "" ${ARGN})
    target_compile_definitions(${L_TARGET} PRIVATE BM_LOG_PROGRAM=${L_PROGRAM})
endfunction()

# bm_add_strings(TARGET t DESTINATION resources-dir SOURCES <lang>.lproj/<Table>.po ...)
# Compiles string tables with msgfmt into DESTINATION/<lang>.lproj/<Table>.mo whenever TARGET
# is built; the sources are relative to the current source folder.
find_program(BM_MSGFMT msgfmt REQUIRED)
function(bm_add_strings)
    cmake_parse_arguments(S "" "TARGET;DESTINATION" "SOURCES" ${ARGN})
    set(outputs "")
    foreach(po IN LISTS S_SOURCES)
        get_filename_component(table "${po}" NAME_WE)
        get_filename_component(lproj "${po}" DIRECTORY)
        get_filename_component(lproj "${lproj}" NAME)
        set(mo "${S_DESTINATION}/${lproj}/${table}.mo")
        add_custom_command(OUTPUT "${mo}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${S_DESTINATION}/${lproj}"
            COMMAND ${BM_MSGFMT} --check-format --check-domain -o "${mo}" "${CMAKE_CURRENT_SOURCE_DIR}/${po}"
            DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${po}"
            COMMENT "Compiling ${lproj}/${table} strings"
            VERBATIM)
        list(APPEND outputs "${mo}")
    endforeach()
    add_custom_target(${S_TARGET}_strings DEPENDS ${outputs})
    add_dependencies(${S_TARGET} ${S_TARGET}_strings)
endfunction()

# bm_ship_design_resources(NAME target DESTINATION resources-dir)
# Copies the design package's resource bundle (BMDesign_BMDesign.bundle: its colour assets) into
# DESTINATION whenever it changes; every program bundle that links the package carries a copy.
file(GLOB_RECURSE BM_DESIGN_RESOURCE_FILES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/BMDesign/Resources/BMDesign_BMDesign.bundle/*")
function(bm_ship_design_resources)
    cmake_parse_arguments(S "" "NAME;DESTINATION" "" ${ARGN})
    set(source "${PROJECT_SOURCE_DIR}/BMDesign/Resources/BMDesign_BMDesign.bundle")
    set(target "${S_DESTINATION}/BMDesign_BMDesign.bundle")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${S_NAME}.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${target}"
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${source}" "${target}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS ${BM_DESIGN_RESOURCE_FILES}
        COMMENT "Shipping the design resources into ${S_DESTINATION}"
        VERBATIM)
    add_custom_target(${S_NAME} ALL DEPENDS "${stamp}")
endfunction()

# bm_add_fuzzer(NAME name SOURCES files... LIBRARIES libs...)
# A libFuzzer target, only with clang and -DBM_FUZZ=ON (the "fuzz" preset, which builds the
# libraries with -fsanitize=fuzzer-no-link,address); the target links the fuzzer's main. Each
# target keeps a small seed corpus in corpus/ beside its source.
function(bm_add_fuzzer)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT BM_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBRARIES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()
