# Fuzz target of particle resource files: the reader and its bank, then emitters of an accepted
# resource simulated and drawn for a few frames; compiled from the particle units directly over an
# arena allocator and GX calls that do nothing (the fuzz tree builds no engine heaps or graphics
# layer). Seeds: tools/fixtures/particle (kvr_mkparticle tests/fuzz/corpus/zpa_resource).
set(zsrc ${CMAKE_SOURCE_DIR}/libs/Zorvane/src)
set(zpa ${zsrc}/Zparticle)
set(mtx ${CMAKE_SOURCE_DIR}/port/console/mtx)
kvr_add_fuzz_target(zpa_resource SOURCES zpa_resource.cpp UNITS zpa_fuzz_stubs.cpp
  ${zpa}/ZPAAnim.cpp ${zpa}/ZPADraw.cpp ${zpa}/ZPAEmitter.cpp ${zpa}/ZPAEmitterSystem.cpp ${zpa}/ZPAField.cpp
  ${zpa}/ZPAMath.cpp ${zpa}/ZPAResource.cpp ${zpa}/ZPAShape.cpp
  ${zsrc}/Zutil/ZTLTexture.cpp ${zsrc}/Zcore/ZCOArchivePri.cpp ${zsrc}/Zcore/ZCOErrorText.cpp
  ${zsrc}/Zstream/ZSPStream.cpp ${zsrc}/Zcontainer/ZSPPtrList.cpp ${zsrc}/Zmath/ZMath.cpp
  ${mtx}/mtx.cpp ${mtx}/mtx_projection.cpp ${mtx}/vec.cpp ${mtx}/rsqrt_estimate.cpp)
set_tests_properties(zpa_resource PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
