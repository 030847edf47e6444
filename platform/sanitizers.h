#pragma once

// Whether this translation unit is compiled with the address or the thread sanitizer: g++ says so
// by __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KVR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVR_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KVR_ADDRESS_SANITIZER
#define KVR_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define KVR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVR_THREAD_SANITIZER 1
#endif
#endif
#ifndef KVR_THREAD_SANITIZER
#define KVR_THREAD_SANITIZER 0
#endif
