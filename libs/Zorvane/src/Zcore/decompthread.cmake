# The decompression service thread (the decoders themselves need no kernel and stay apart).
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZCODecompThread.cpp)
