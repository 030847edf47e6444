# Refusal messages shared by the kernel's parsers (needs only the C library; the fuzz tree compiles it).
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZCOErrorText.cpp)
