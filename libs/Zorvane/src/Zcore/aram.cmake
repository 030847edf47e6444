# The ARAM manager, its block heap, transfers, the ARAM stream and the windowed Yaz0 decoder.
target_sources(kvr_zcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZCOAram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOAramPiece.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOAramStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCODecompStream.cpp
)
target_link_libraries(kvr_zcore PUBLIC kvr_zstream kvr_console_aram)
