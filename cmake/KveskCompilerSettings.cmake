# Warnings and strictness shared by every target of the project.
add_library(kvesk_warnings INTERFACE)
target_compile_options(kvesk_warnings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Wpedantic)
target_compile_definitions(kvesk_warnings INTERFACE
    QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER
    QT_DEPRECATED_WARNINGS)

if(KVESK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(KVESK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
