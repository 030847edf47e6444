# Disc files, the rippers, volumes and the resource calls, the archive base and its four mount kinds.
target_sources(kvr_zcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZCOAramArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOCompArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCODvdArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCODvdFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCODvdRipper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOFileLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZCOMemArchive.cpp
)
# The stream over an engine file reads through ZCOFile: it is built here, where the file lives,
# not in kvr_zstream, which the kernel itself links.
target_sources(kvr_zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Zstream/ZSPFileInputStream.cpp)
target_link_libraries(kvr_zcore PUBLIC kvr_console_dvd)
