# The libraries of the archive engine and the hashes, as the targets
# Deps::libarchive, Deps::liblzma and Deps::xxhash.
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
# from Threads::Threads, and libxml2 serves only the XAR format, which the
# self-contained program never reads or writes.
set(VALDEX_STATIC_SKIPPED pthread xml2)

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
valdex_dependency(xxhash libxxhash)
