# Warnings and strictness shared by every target of the project.
add_library(kvesk_warnings INTERFACE)
target_compile_options(kvesk_warnings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Wpedantic)
target_compile_definitions(kvesk_warnings INTERFACE
    QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER
    QT_DEPRECATED_WARNINGS)

# The sanitizer builds instrument every target of the tree, the host libraries and the tests
# included, so a fault in the host's code is caught as surely as one in the module's. Any
# report ends the program (no recovery), so it cannot scroll past in a run that still passes.
if(KVESK_SANITIZE AND KVESK_TSAN)
    message(FATAL_ERROR "KVESK_SANITIZE and KVESK_TSAN cannot be combined")
endif()
if(KVESK_FUZZ AND KVESK_TSAN)
    message(FATAL_ERROR "KVESK_FUZZ and KVESK_TSAN cannot be combined")
endif()

if(KVESK_SANITIZE OR KVESK_FUZZ)
    # LeakSanitizer comes with AddressSanitizer on Linux and checks at exit.
    # Also given to what the tests build outside the tree against this build's libraries.
    set(KVESK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_compile_options(${KVESK_SANITIZER_FLAGS})
    # For the few tests that must know what the instrumentation adds to a program.
    add_compile_definitions(KVESK_SANITIZED_BUILD)
    add_link_options(-fsanitize=address,undefined)
endif()
if(KVESK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KVESK_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage for the fuzzer's guidance in all code; fuzz/ links the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(KVESK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
