# valdex_module(NAME <target> [DEPS <targets...>])
#
# Builds every .cpp of the calling folder (platform variants *_win.cpp only on
# Windows, *_posix.cpp only elsewhere) into the static library <target>, and,
# when tests are built (BUILD_TESTING) and the mirrored folder under tests/
# holds *_test.cpp files, a GoogleTest program test_<target> registered with
# CTest. Test files follow the same rule (*_win_test.cpp, *_posix_test.cpp).
# A cross-built test program is one CTest entry that runs under the
# toolchain's emulator: starting the emulator once per test case would cost
# more than the tests.
function(valdex_module)
    cmake_parse_arguments(M "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
    endif()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${M_NAME} STATIC ${sources})
    target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS})

    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(test_dir ${CMAKE_SOURCE_DIR}/tests/${rel})
    set(tests "")
    if(BUILD_TESTING)
        file(GLOB tests CONFIGURE_DEPENDS ${test_dir}/*_test.cpp)
        if(WIN32)
            list(FILTER tests EXCLUDE REGEX "_posix_test\\.cpp$")
        else()
            list(FILTER tests EXCLUDE REGEX "_win_test\\.cpp$")
        endif()
    endif()
    if(tests)
        add_executable(test_${M_NAME} ${tests})
        target_include_directories(test_${M_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        target_link_libraries(test_${M_NAME} PRIVATE ${M_NAME} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
        # Tests that run built programs find them through this definition.
        target_compile_definitions(test_${M_NAME} PRIVATE VALDEX_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                                          VALDEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        if(CMAKE_CROSSCOMPILING)
            add_test(NAME test_${M_NAME} COMMAND test_${M_NAME})
            if(test_${M_NAME} IN_LIST VALDEX_WINDOWS_TESTS)
                set_tests_properties(test_${M_NAME} PROPERTIES LABELS windows)
            endif()
        else()
            gtest_discover_tests(test_${M_NAME} DISCOVERY_TIMEOUT 60)
        endif()
    endif()
endfunction()
include(GoogleTest)
