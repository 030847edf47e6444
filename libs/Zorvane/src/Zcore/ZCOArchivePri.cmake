# 'RARC' archive tables (needs only the C library; the fuzz tree compiles it).
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZCOArchivePri.cpp)
