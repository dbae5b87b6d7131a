# The libraries of the archive engine and the hashes, as the targets
# Deps::libarchive, Deps::liblzma, Deps::zstd, Deps::xxhash and Deps::nettle.
#
# A program whose property VALDEX_SELF_CONTAINED is ON (the shipped valdex,
# and so every installer bundled from it) links them from their static
# archives, with everything those need in turn (pkg-config's --static list),
# and needs nothing but the C library: a shared libarchive alone brings
# libxml2, ICU and a dozen more, and loading them was most of the program's
# start-up. Every other program (the packer, the tests) links the shared
# libraries: libarchive's archive writers reach its XAR writer, which would
# need a static libxml2 and ICU.

# Libraries of pkg-config's static lists that are left out: the threads come
# from Threads::Threads, the maths library with the C++ run-time, and libxml2
# serves only the XAR format, which the self-contained program never reads or
# writes.
set(VALDEX_STATIC_SKIPPED pthread m xml2)

function(valdex_dependency name package)
    pkg_check_modules(${package} REQUIRED ${package})
    set(static)
    foreach(lib IN LISTS ${package}_STATIC_LIBRARIES)
        if(lib IN_LIST VALDEX_STATIC_SKIPPED)
            continue()
        endif()
        find_library(VALDEX_STATIC_${lib} NAMES lib${lib}.a
                     HINTS ${${package}_STATIC_LIBRARY_DIRS} REQUIRED)
        list(APPEND static ${VALDEX_STATIC_${lib}})
    endforeach()
    add_library(valdex_dep_${name} INTERFACE)
    add_library(Deps::${name} ALIAS valdex_dep_${name})
    target_include_directories(valdex_dep_${name} SYSTEM INTERFACE ${${package}_INCLUDE_DIRS})
    target_link_libraries(valdex_dep_${name} INTERFACE
        "$<IF:$<BOOL:$<TARGET_PROPERTY:VALDEX_SELF_CONTAINED>>,${static},${${package}_LINK_LIBRARIES}>"
        Threads::Threads)
endfunction()

valdex_dependency(libarchive libarchive)
valdex_dependency(liblzma liblzma)
valdex_dependency(zstd libzstd)
valdex_dependency(xxhash libxxhash)
# The compressors of rotated log files: the logging module is part of every
# program, so the self-contained one links them statically too.
valdex_dependency(zlib zlib)
# The YAML reader and the XML declaration reader that logging configuration
# files pass through.
valdex_dependency(yaml yaml-0.1)
valdex_dependency(expat expat)
# The standard digests of the hash factory (MD5, SHA-1, SHA-2, SHA-3).
valdex_dependency(nettle nettle)
# libbz2 ships no pkg-config file.
find_package(BZip2 REQUIRED)
find_library(VALDEX_STATIC_bz2 NAMES libbz2.a REQUIRED)
add_library(valdex_dep_bzip2 INTERFACE)
add_library(Deps::bzip2 ALIAS valdex_dep_bzip2)
target_include_directories(valdex_dep_bzip2 SYSTEM INTERFACE ${BZIP2_INCLUDE_DIRS})
target_link_libraries(valdex_dep_bzip2 INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:VALDEX_SELF_CONTAINED>>,${VALDEX_STATIC_bz2},BZip2::BZip2>")
