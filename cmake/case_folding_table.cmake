# cmake -DINPUT=CaseFolding.txt -DOUTPUT=case_folding_table.inc -P case_folding_table.cmake
#
# Writes Unicode's simple case folding (the mappings of status C and S in the
# Unicode Character Database's CaseFolding.txt) as the rows of a C++ table:
# { first, last, delta, step } for each run of code points that fold by the
# same distance, every code point of the run (step 1) or every other one
# (step 2, the alternating upper and lower case pairs of many alphabets).
# The rows are in ascending order, so a lookup is a binary search.
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "No case folding data at ${INPUT}: install the Debian package unicode-data")
endif()
file(STRINGS "${INPUT}" header LIMIT_COUNT 1)
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")

set(rows "")
set(count 0)
set(first "")
macro(flush_run)
    if(NOT first STREQUAL "")
        if(step EQUAL 0)
            set(step 1)
        endif()
        math(EXPR first_hex "${first}" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR last_hex "${last}" OUTPUT_FORMAT HEXADECIMAL)
        string(APPEND rows "    {${first_hex}, ${last_hex}, ${delta}, ${step}},\n")
        math(EXPR count "${count} + 1")
    endif()
endmacro()

foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" match "${line}")
    math(EXPR code "0x${CMAKE_MATCH_1}")
    math(EXPR folded "0x${CMAKE_MATCH_2}")
    math(EXPR code_delta "${folded} - ${code}")
    set(extends FALSE)
    if(NOT first STREQUAL "" AND code_delta EQUAL delta)
        math(EXPR gap "${code} - ${last}")
        if((step EQUAL 0 AND (gap EQUAL 1 OR gap EQUAL 2)) OR (NOT step EQUAL 0 AND gap EQUAL step))
            set(extends TRUE)
        endif()
    endif()
    if(extends)
        set(step ${gap})
        set(last ${code})
    else()
        flush_run()
        set(first ${code})
        set(last ${code})
        set(delta ${code_delta})
        set(step 0)
    endif()
endforeach()
flush_run()

list(LENGTH lines mappings)
if(mappings LESS 1000)
    message(FATAL_ERROR "${INPUT} holds only ${mappings} simple case foldings: not the Unicode data")
endif()
string(REGEX REPLACE "^# *" "" header "${header}")
file(WRITE "${OUTPUT}"
     "// Generated from ${header} by cmake/case_folding_table.cmake:\n"
     "// ${mappings} simple case foldings in ${count} runs. Do not edit.\n"
     "${rows}")
