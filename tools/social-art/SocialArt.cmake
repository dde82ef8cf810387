# The social-network client's built-in pictures, drawn at build time and
# compiled into the social library as PNG byte arrays (social/SNEmbeddedImages.h).
# Included from social/CMakeLists.txt, after the library is defined.
add_executable(social_art ${CMAKE_SOURCE_DIR}/tools/social-art/SocialArt.cpp)
target_compile_options(social_art PRIVATE -Wall -Wextra)
target_link_libraries(social_art PRIVATE PkgConfig::CAIRO PNG::PNG)
set(SOCIAL_ART_SOURCE ${CMAKE_BINARY_DIR}/generated/social/SNEmbeddedImages.cpp)
add_custom_command(OUTPUT ${SOCIAL_ART_SOURCE}
                   COMMAND social_art ${SOCIAL_ART_SOURCE}
                   DEPENDS social_art
                   COMMENT "Drawing the social-network client's pictures")
target_sources(social PRIVATE ${SOCIAL_ART_SOURCE})
